// SPDX-License-Identifier: MIT
// squelette_xml's reading and writing interrupted by a signal: a read(2) or
// a write(2) on a pipe that a caught signal interrupts (EINTR) is tried
// again, never taken for the end of the document or for a failed write.
//
// A program that catches no signal never sees EINTR (exec resets the
// signals a process catches), so the program's own code is compiled in
// here without its main, as the fuzz harness does, and runs in a child
// process that catches SIGALRM without SA_RESTART, under a timer that fires
// every half millisecond, while another process fills or drains its pipe
// slowly: each of its reads or writes then waits on the pipe, and the
// signals interrupt it, in the middle of the document.
#include "outils.h"

#define SQUELETTE_XML_SANS_MAIN
#include "../src/squelette_codages.cpp"
#include "../src/squelette_dtd_connues.cpp"
#include "../src/squelette_entites.cpp"
#include "../src/squelette_messages.cpp"
#include "../src/squelette_xml.cpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t interruptions = 0;

extern "C" void compte(int /*signal*/) {
    interruptions = interruptions + 1;
}

// SIGALRM caught, without SA_RESTART, every half millisecond; off again
// with `false`.
void interrompt(bool oui) {
    struct sigaction action {};
    action.sa_handler = compte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGALRM, &action, nullptr);
    itimerval minuterie{};
    if (oui)
        minuterie = {{0, 500}, {0, 500}};
    setitimer(ITIMER_REAL, &minuterie, nullptr);
}

// Copies `n` bytes at a time, `pause` microseconds apart, to `vers`: the
// bytes of `octets`, or with `de` (not -1) what `de` gives until it ends.
// In a process of its own, which the timer (not inherited by fork) leaves
// alone, and which closes `autre_bout`, the pipe's other end.
pid_t copie_lentement(const std::string &octets, int de, int vers, size_t n,
                      useconds_t pause, int autre_bout) {
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    close(autre_bout);
    size_t fait = 0;
    std::string tampon(n, '\0');
    for (;;) {
        ssize_t k = 0;
        if (de < 0) {
            if (fait == octets.size())
                break;
            k = static_cast<ssize_t>(std::min(n, octets.size() - fait));
            memcpy(tampon.data(), octets.data() + fait, static_cast<size_t>(k));
            fait += static_cast<size_t>(k);
        } else if ((k = read(de, tampon.data(), n)) <= 0) {
            break;
        }
        if (write(vers, tampon.data(), static_cast<size_t>(k)) != k)
            _exit(3);
        usleep(pause);
    }
    _exit(0);
}

// The end of a run in the child, once `fd`, its end of the pipe, is closed:
// the interruptions seen, which must be many for the run to have shown
// anything, and the status.
[[noreturn]] void termine(int statut, int fd, pid_t aide) {
    interrompt(false);
    close(fd);
    int etat = 0;
    waitpid(aide, &etat, 0);
    if (!WIFEXITED(etat) || WEXITSTATUS(etat) != 0)
        fprintf(stderr, "the helper process failed\n");
    if (interruptions < 20)
        fprintf(stderr, "only %d interruptions\n",
                static_cast<int>(interruptions));
    _exit(statut);
}

// 320 KB, more than one block of the reading; its skeleton 350 KB, more
// than five times a pipe's 64 KiB.
std::string document() {
    return "<?xml version=\"1.0\"?>\n<a>" +
           repete("<b x=\"1\">du texte</b><c><d/></c>", 10000) + "</a>\n";
}

std::string squelette() {
    return "<a>\n" + repete("  <b></b>\n  <c>\n    <d></d>\n  </c>\n", 10000) +
           "</a>\n";
}

// The document from a pipe that another process fills 4 KiB at a time:
// reads interrupted while the pipe is empty, between a block's pieces.
TEST(SqueletteInterrompu, LectureDUnTube) {
    const std::string doc = document();
    issue i = dans_un_processus([&doc] {
        int tube[2];
        if (pipe(tube) != 0)
            _exit(126);
        pid_t ecrivain = copie_lentement(doc, -1, tube[1], 4096, 1000, tube[0]);
        close(tube[1]);
        interrompt(true);
        sortie_tamponnee sortie(STDOUT_FILENO);
        termine(ecrit_squelette(tube[0], "-", options_squelette{}, taille_bloc,
                                sortie),
                tube[0], ecrivain);
    });
    EXPECT_EQ(i, (issue{squelette(), "", 0}));
}

// The skeleton into a pipe that another process drains 4 KiB at a time:
// writes interrupted while the pipe is full.
TEST(SqueletteInterrompu, EcritureDansUnTube) {
    dossier_temporaire d;
    const std::string chemin = d.ecrit("doc.xml", document());
    issue i = dans_un_processus([&chemin] {
        int tube[2];
        if (pipe(tube) != 0)
            _exit(126);
        pid_t lecteur =
            copie_lentement("", tube[0], STDOUT_FILENO, 4096, 500, tube[1]);
        close(tube[0]);
        int fd = open(chemin.c_str(), O_RDONLY);
        if (fd < 0)
            _exit(126);
        interrompt(true);
        sortie_tamponnee sortie(tube[1]);
        termine(ecrit_squelette(fd, "doc.xml", options_squelette{}, taille_bloc,
                                sortie),
                tube[1], lecteur);
    });
    EXPECT_EQ(i, (issue{squelette(), "", 0}));
}

} // namespace
