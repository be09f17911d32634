// SPDX-License-Identifier: MIT
// Element-structure comparer on pugixml's DOM, for the benchmark.
//
//   peer_pugixml A B
//
// Loads both documents whole (elements only: parse_minimal), then walks the
// trees in step: same root name, same number of children, children equal
// pair by pair.  Exit 0 when equal, 1 when different, 2 on a load error.

#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

pugi::xml_node element(pugi::xml_node x) {
    while (x && x.type() != pugi::node_element)
        x = x.next_sibling();
    return x;
}

bool charge(pugi::xml_document &d, const char *chemin) {
    pugi::xml_parse_result r = d.load_file(chemin, pugi::parse_minimal);
    if (!r)
        fprintf(stderr, "%s: %s at offset %td\n", chemin, r.description(),
                r.offset);
    return static_cast<bool>(r);
}

bool egaux(pugi::xml_node a, pugi::xml_node b) {
    if (strcmp(a.name(), b.name()) != 0)
        return false;
    // per open pair, the next pair of children to compare
    std::vector<std::pair<pugi::xml_node, pugi::xml_node>> pile;
    pile.emplace_back(element(a.first_child()), element(b.first_child()));
    while (!pile.empty()) {
        auto [x, y] = pile.back();
        if (!x && !y) {
            pile.pop_back();
            continue;
        }
        if (!x || !y)
            return false;
        pile.back() = {element(x.next_sibling()), element(y.next_sibling())};
        if (strcmp(x.name(), y.name()) != 0)
            return false;
        pile.emplace_back(element(x.first_child()), element(y.first_child()));
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: peer_pugixml A B\n");
        return 2;
    }
    pugi::xml_document a, b;
    if (!charge(a, argv[1]) || !charge(b, argv[2]))
        return 2;
    bool eq = egaux(a.document_element(), b.document_element());
    puts(eq ? "equal" : "different");
    return eq ? 0 : 1;
}
