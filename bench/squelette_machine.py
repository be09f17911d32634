#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""squelette_xml on the XML files a machine has, against xmllint.

    bench/squelette_machine.py SQUELETTE_XML [--liste FILE] [--detail]

Finds the machine's XML files (on the root file system, outside /proc,
/sys, /tmp and /work: *.xml, *.svg, *.xhtml, *.rss, *.xsl, *.xsd, *.rdf,
*.ui, *.plist, ...), or reads their paths from FILE, one a line.  For each:
  - xmllint --nonet --noout: whether xmllint reads it;
  - squelette_xml: whether it reads it, and its message when not;
  - where both read it, squelette_xml's skeleton against xmllint's tree:
    xmllint --nonet --noent --c14n writes the tree (in UTF-8, entities
    expanded; without --c14n where canonical form refuses the document) and
    squelette_xml reads that; the two skeletons must be the same.
A file that xmllint reports a parser error in is taken as one it does not read,
even when it goes on and exits with 0 (an entity declared nowhere).
Prints the counts: read by both (and equal or not), read by xmllint only
(those that need a file outside the document apart), by squelette_xml only,
by neither, and with --detail every file that is not read by both or whose
skeletons differ, with the messages.  Exit status 1 when a skeleton differs
from xmllint's tree or when squelette_xml refuses a file that xmllint reads
and that needs nothing outside the document.  The files are only read.
"""

import argparse
import collections
import os
import subprocess
import sys
import tempfile

MOTIFS = ('.xml', '.svg', '.xhtml', '.rss', '.atom', '.xsl', '.xslt', '.xsd',
          '.rdf', '.docbook', '.dbk', '.ui', '.glade', '.kml', '.gpx',
          '.plist', '.xul')

# squelette_xml's messages for what needs a file outside the document: an
# external entity, an entity whose declaration is in the external DTD.
HORS_DU_DOCUMENT = ('entité externe', 'non déclarée dans ce qui est lu',
                    'que ni le document ni la DTD')


def fichiers():
    for racine, dossiers, noms in os.walk('/'):
        if racine == '/':
            dossiers[:] = [d for d in dossiers
                           if d not in ('proc', 'sys', 'tmp', 'work', 'dev', 'run')]
        dossiers[:] = [d for d in dossiers
                       if not os.path.ismount(os.path.join(racine, d))]
        for n in noms:
            chemin = os.path.join(racine, n)
            if n.lower().endswith(MOTIFS) and os.path.isfile(chemin) \
                    and not os.path.islink(chemin):
                yield chemin


def lance(args, entree=None):
    try:
        r = subprocess.run(args, capture_output=True, timeout=60, input=entree)
    except subprocess.TimeoutExpired:
        return 124, b'', b'timeout'
    return r.returncode, r.stdout, r.stderr


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('squelette_xml')
    ap.add_argument('--liste')
    ap.add_argument('--detail', action='store_true')
    args = ap.parse_args()
    if args.liste:
        with open(args.liste) as f:
            liste = [l.rstrip('\n') for l in f if l.strip()]
    else:
        liste = sorted(fichiers())
    comptes = collections.Counter()
    raisons = collections.Counter()
    details = []
    with tempfile.TemporaryDirectory() as dossier:
        canonique = os.path.join(dossier, 'canonique.xml')
        for chemin in liste:
            x, _, xerr = lance(['xmllint', '--nonet', '--noout', chemin])
            # xmllint goes on after some errors (an entity declared nowhere)
            # and still exits 0: what it reports as an error it does not read.
            if x == 0 and b' parser error : ' in xerr:
                x = 1
            s, sortie, serr = lance([args.squelette_xml, chemin])
            message = serr.decode('utf-8', 'replace').strip()
            if x == 0 and s == 0:
                c, arbre, cerr = lance(['xmllint', '--nonet', '--noent', '--c14n', chemin])
                if c != 0:  # c14n refuses a relative namespace URI
                    c, arbre, cerr = lance(['xmllint', '--nonet', '--noent', chemin])
                with open(canonique, 'wb') as f:
                    f.write(arbre)
                k, attendu, kerr = lance([args.squelette_xml, canonique])
                if c == 0 and k == 0 and attendu == sortie:
                    comptes['les deux, squelettes égaux'] += 1
                else:
                    comptes['les deux, squelettes DIFFÉRENTS'] += 1
                    details.append('DIFFÉRENT %s (xmllint --c14n %d: %s)'
                                   % (chemin, c, kerr.decode('utf-8', 'replace').strip()[:200]))
            elif x == 0:
                hors = any(m in message for m in HORS_DU_DOCUMENT)
                cle = ('xmllint seul, un fichier hors du document' if hors
                       else 'xmllint seul, REFUSÉ par squelette_xml')
                comptes[cle] += 1
                texte = message.split(': ', 2)[-1] if message else '?'
                raisons[texte.split(' « ')[0]] += 1
                details.append('%s %s: %s' % ('HORS' if hors else 'REFUS', chemin, message))
            elif s == 0:
                comptes['squelette_xml seul'] += 1
                details.append('SQUELETTE_SEUL %s: %s'
                               % (chemin, xerr.decode('utf-8', 'replace').strip().split('\n')[0]))
            else:
                comptes['ni l\'un ni l\'autre'] += 1
                details.append('AUCUN %s: %s' % (chemin, message))
    print('%d files' % len(liste))
    for cle in sorted(comptes):
        print('  %-50s %6d' % (cle, comptes[cle]))
    if raisons:
        print('squelette_xml\'s refusals of files xmllint reads, by message:')
        for texte, n in raisons.most_common():
            print('  %6d  %s' % (n, texte))
    if args.detail:
        print('\n'.join(details))
    mauvais = comptes['les deux, squelettes DIFFÉRENTS'] + \
        comptes['xmllint seul, REFUSÉ par squelette_xml']
    return 1 if mauvais else 0


if __name__ == '__main__':
    sys.exit(main())
