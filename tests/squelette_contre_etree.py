#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""squelette_xml and compare_arbres_xml against Python's own XML readers.

    squelette_contre_etree.py SQUELETTE_XML COMPARE_ARBRES_XML [EXAMPLES_DIR]

Pairs of XML documents, written at random from a fixed seed and then
changed (a renamed, added, removed or moved element, or only attributes,
text, comments, CDATA, entities, processing instructions, layout and
prefixes), plus every pair of the catalogue examples, go through both
programs, `compare_arbres_xml <(squelette_xml a) <(squelette_xml b)`, with
and without -n.  The verdict must be the structural comparison of the two
documents as the standard library reads them: xml.etree's {uri}local names
with -n, xml.sax's qualified names without.  Each skeleton must be
read by the tool (a verdict, never a syntax error).
"""

import glob
import os
import random
import subprocess
import sys
import tempfile
import xml.sax
import xml.sax.handler
import xml.etree.ElementTree as ET

NOMS = ['a', 'b', 'c', 'livre', 'titre', 'x-y', 'z.1', '\u00e9l\u00e9ment']
URIS = ['urn:un', 'urn:deux', 'http://exemple.org/a b']


def arbre_hasard(r, profondeur=0):
    """(name, namespace index or None, children)."""
    enfants = []
    if profondeur < 4:
        enfants = [arbre_hasard(r, profondeur + 1)
                   for _ in range(r.choice([0, 0, 1, 2, 3]))]
    return [r.choice(NOMS), r.choice([None, None, 0, 1, 2]), enfants]


def ecrit(arbre, r, prefixes):
    """The tree as XML text, with everything that must not count."""
    morceaux = []

    def bruit():
        return r.choice(['', '', ' texte ', '<!-- <z/> -->', '<?pi <z/>?>',
                         '<![CDATA[<z></z>]]>', '&amp;&#60;', '&e;', '\n  '])

    def element(noeud, declares):
        nom, ns, enfants = noeud
        attributs = ''.join(' att%d="%s"' % (k, r.choice(['1', '&gt;/>', "'"]))
                            for k in range(r.randint(0, 3)))
        decl = ''
        if ns is not None:
            prefixe = prefixes[ns]
            if prefixe not in declares:
                decl = ' xmlns%s="%s"' % (':' + prefixe if prefixe else '',
                                          URIS[ns])
                declares = declares | {prefixe}
            qnom = (prefixe + ':' if prefixe else '') + nom
        else:
            if '' in declares:  # the default namespace is in force: undo it
                decl = ' xmlns=""'
                declares = declares - {''}
            qnom = nom
        if not enfants and r.random() < 0.5:
            morceaux.append('<%s%s%s%s/>' % (qnom, decl, attributs,
                                             r.choice(['', ' '])))
            return
        morceaux.append('<%s%s%s>' % (qnom, decl, attributs))
        morceaux.append(bruit())
        for e in enfants:
            element(e, declares)
            morceaux.append(bruit())
        morceaux.append('</%s%s>' % (qnom, r.choice(['', '\n'])))

    tete = r.choice(['', '<?xml version="1.0" encoding="UTF-8"?>\n'])
    element(arbre, frozenset())
    return (tete + '<!DOCTYPE r [<!ENTITY e "&#233;t&#233;">]>' +
            r.choice(['', '<!-- d -->']) + ''.join(morceaux) +
            r.choice(['', '\n', '<!-- f -->']))


def noeuds(arbre):
    yield arbre
    for e in arbre[2]:
        yield from noeuds(e)


def change(arbre, r):
    """A copy of the tree with one element renamed, added, removed or
    moved, or the same tree."""
    import copy
    t = copy.deepcopy(arbre)
    tous = list(noeuds(t))
    genre = r.choice(['rien', 'rien', 'renomme', 'ajoute', 'retire',
                      'deplace', 'espace'])
    if genre == 'renomme':
        n = r.choice(tous)
        n[0] = r.choice([x for x in NOMS if x != n[0]])
    elif genre == 'ajoute':
        n = r.choice(tous)
        n[2].insert(r.randint(0, len(n[2])), ['ajout', None, []])
    elif genre == 'espace':
        n = r.choice(tous)
        n[1] = r.choice([x for x in [None, 0, 1, 2] if x != n[1]])
    elif genre in ('retire', 'deplace'):
        parents = [n for n in tous if n[2]]
        if parents:
            p = r.choice(parents)
            e = p[2].pop(r.randrange(len(p[2])))
            if genre == 'deplace':
                cible = r.choice(list(noeuds(t)))
                cible[2].insert(r.randint(0, len(cible[2])), e)
    return t


def structure_ns(texte):
    def s(e):
        return (e.tag, tuple(s(f) for f in e))
    return s(ET.fromstring(texte.encode('utf-8')))


def structure_qnoms(texte):
    class Arbre(xml.sax.handler.ContentHandler):
        def __init__(self):
            super().__init__()
            self.pile = [('', [])]

        def startElement(self, nom, attributs):
            self.pile.append((nom, []))

        def endElement(self, nom):
            n, enfants = self.pile.pop()
            self.pile[-1][1].append((n, tuple(enfants)))

    a = Arbre()
    xml.sax.parseString(texte.encode('utf-8'), a)
    return a.pile[0][1][0]


def verdict(squelette, outil, a, b, n, dossier):
    chemins = []
    for k, doc in enumerate((a, b)):
        with open(os.path.join(dossier, 's%d' % k), 'wb') as f:
            subprocess.run([squelette] + (['-n'] if n else []) + [doc],
                           stdout=f, check=True)
        chemins.append(f.name)
    p = subprocess.run([outil] + chemins, capture_output=True)
    attendu = {0: b'arbres egaux\n', 1: 'arbres diff\u00e9rents\n'.encode()}
    if p.stdout != attendu.get(p.returncode):
        raise SystemExit('no verdict for %s %s: %r %r'
                         % (a, b, p.stdout, p.stderr))
    return p.returncode == 0


def main(argv):
    squelette, outil = argv[1], argv[2]
    exemples = argv[3] if len(argv) > 3 else None
    r = random.Random(19)
    echecs = essais = 0
    with tempfile.TemporaryDirectory() as dossier:
        paires = []
        for k in range(150):
            t = arbre_hasard(r)
            prefixes = [r.choice(['', 'p', 'q']) for _ in URIS]
            autres = [r.choice(['', 'p', 'q']) for _ in URIS]
            docs = []
            for j, (arbre, pref) in enumerate(
                    ((t, prefixes), (change(t, r), autres))):
                chemin = os.path.join(dossier, 'd%d-%d.xml' % (k, j))
                with open(chemin, 'w', encoding='utf-8') as f:
                    f.write(ecrit(arbre, r, pref))
                docs.append(chemin)
            paires.append(docs)
        if exemples:
            cats = sorted(glob.glob(os.path.join(exemples, 'catalogue*.xml')))
            paires += [[a, b] for a in cats for b in cats]
        for a, b in paires:
            textes = [open(x, encoding='utf-8').read() for x in (a, b)]
            for n, structure in ((True, structure_ns),
                                 (False, structure_qnoms)):
                essais += 1
                attendu = structure(textes[0]) == structure(textes[1])
                obtenu = verdict(squelette, outil, a, b, n, dossier)
                if attendu != obtenu:
                    echecs += 1
                    print('FAIL: %s %s%s: expected %s' % (
                        a, b, ' -n' if n else '',
                        'equal' if attendu else 'different'))
                    print(textes[0])
                    print(textes[1])
    print('%d passed, %d failed' % (essais - echecs, echecs))
    return 1 if echecs else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
