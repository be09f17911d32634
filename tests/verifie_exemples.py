#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the examples of Markdown and manual pages and checks what they print.

    verifie_exemples.py --depot ROOT [--programme NAME=PATH]...
                        [--fichier RELATIVE=PATH]... [--emulateur CMD] PAGE...

Which blocks.  In a Markdown page (.md), a fenced block (``` ... ```); in a
manual page (any other), an example between .EX and .EE, its escapes read
as the bytes they show (\(aq a quote, \- a hyphen, \e a backslash).  A
block whose first line starts with "$ " is a session at a terminal: each
line that starts with "$ " is a command, the lines after it that start with
"> " continue it (the shell's second prompt), and the other lines up to the
next command are what the command prints, standard output and standard
error together, as a terminal shows them.  Every other block is shown, not
run: a command written without "$ " (an install as root, a build of twenty
minutes) is never run.

How.  The blocks of one page run one after the other in one scratch folder,
each block in a bash of its own (C locale, standard input empty), its
commands in order; a file an earlier block wrote is there for a later one.
In that folder `examples` is the repository's examples/ folder, so that the
commands run as they do from the top of a clone.  Each --programme NAME=PATH
puts PATH first on PATH as NAME, and each --fichier RELATIVE=PATH makes PATH
reachable as RELATIVE in the scratch folder (build-trace/compare_arbres_xml,
say, for the trace build's program).  A NAME or a RELATIVE given without a
PATH is a program this build did not make, and the blocks that name it are
skipped and said so.  With --emulateur (a build for another machine,
tested under a user-mode emulator such as qemu-aarch64), each program is
started through CMD, its argv[0] the name the command gives it.  What a command prints is compared byte for byte with
the lines that follow it; its exit status is not (a terminal does not show
it: a block that means to show it runs `echo $?`).

Exit status: 0 when every block ran as shown, 1 when one did not, 77 (the
test is then listed as skipped) when none failed and some were skipped.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

# Written after each command, to tell the outputs apart: FIN is SEPARATEUR
# as printf's format.
SEPARATEUR = '\x00--- fin de commande ---\n'
FIN = "'\\0--- fin de commande ---\\n'"
SAUTE = 77


GLYPHES = {'aq': "'", 'dq': '"', 'rs': '\\', 'ti': '~', 'ha': '^',
           'ga': '`', "'e": '\u00e9', "`e": '\u00e8', '^e': '\u00ea',
           '`a': '\u00e0', "'E": '\u00c9', '`u': '\u00f9', '^o': '\u00f4',
           ',c': '\u00e7', 'Fo': '\u00ab', 'Fc': '\u00bb'}


def roff(ligne, origine):
    """The text a line of an .EX block shows, byte for byte."""
    def glyphe(m):
        if m.group(1) is not None:
            nom = m.group(1)
            if nom not in GLYPHES:
                raise ValueError('%s: glyph \\(%s not understood'
                                 % (origine, nom))
            return GLYPHES[nom]
        e = m.group(2)
        if e in '-e\\ ':
            return {'-': '-', 'e': '\\', '\\': '\\', ' ': ' '}[e]
        if e in '&%':
            return ''
        raise ValueError('%s: escape \\%s not understood' % (origine, e))
    return re.sub(r'\\(?:\((..)|(.))', glyphe, ligne)


def blocs_roff(lignes, origine):
    """(line number, lines) of each .EX block of a manual page."""
    blocs, i = [], 0
    while i < len(lignes):
        if lignes[i].startswith('.EX'):
            debut, corps = i + 2, []
            i += 1
            while i < len(lignes) and not lignes[i].startswith('.EE'):
                if not lignes[i].startswith(('.', "'")):
                    corps.append(roff(lignes[i], '%s:%d' % (origine, i + 1)))
                i += 1
            blocs.append((debut, corps))
        i += 1
    return blocs


def blocs_markdown(lignes):
    """(line number, lines) of each fenced block of a Markdown page."""
    blocs, i = [], 0
    while i < len(lignes):
        m = re.match(r'\s*(```+|~~~+)', lignes[i])
        if not m:
            i += 1
            continue
        cloture, debut = m.group(1), i + 1
        i += 1
        while i < len(lignes) and not lignes[i].strip().startswith(cloture):
            i += 1
        blocs.append((debut + 1, lignes[debut:i]))
        i += 1
    return blocs


def sessions(chemin):
    """(line number, [(command, expected output)]) for each session block."""
    with open(chemin, encoding='utf-8') as f:
        lignes = f.read().split('\n')
    if chemin.endswith('.md'):
        tous = blocs_markdown(lignes)
    else:
        tous = blocs_roff(lignes, chemin)
    blocs = []
    for debut, corps in tous:
        if not corps or not corps[0].startswith('$ '):
            continue
        commandes = []
        for ligne in corps:
            if ligne.startswith('$ '):
                commandes.append([ligne[2:], []])
            elif ligne.startswith('> ') and not commandes[-1][1]:
                commandes[-1][0] += '\n' + ligne[2:]
            else:
                commandes[-1][1].append(ligne)
        blocs.append((debut, [(c, ''.join(l + '\n' for l in s))
                              for c, s in commandes]))
    return blocs


def lance(commandes, ici, env):
    """What each command of a block prints, the block run in one bash."""
    script = ''.join(c + '\nprintf %s\n' % FIN for c, _ in commandes)
    sortie = subprocess.run(['bash', '-c', script], cwd=ici, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=120).stdout
    return sortie.decode('utf-8', 'backslashreplace').split(SEPARATEUR)


def nomme(commande, nom):
    return re.search(r'(?<![\w/.-])' + re.escape(nom) + r'(?![\w.-])',
                     commande) is not None


def place(chemin, lien, nom, emulateur):
    """Makes the program `chemin` reachable as `lien`, run as `nom`."""
    if not emulateur:
        os.symlink(os.path.abspath(chemin), lien)
        return
    with open(lien, 'w') as f:
        f.write('#!/bin/sh\nexec %s -0 %s %s "$@"\n' % (
            emulateur, nom, os.path.abspath(chemin)))
    os.chmod(lien, 0o755)


def main(argv):
    args, depot, programmes, fichiers, pages = argv[1:], None, {}, {}, []
    emulateur = None
    while args:
        a = args.pop(0)
        if a == '--depot':
            depot = args.pop(0)
        elif a == '--programme':
            nom, _, chemin = args.pop(0).partition('=')
            programmes[nom] = chemin
        elif a == '--emulateur':
            emulateur = args.pop(0)
        elif a == '--fichier':
            nom, _, chemin = args.pop(0).partition('=')
            fichiers[nom] = chemin
        else:
            pages.append(a)
    if depot is None or not pages:
        sys.exit(__doc__)

    noms = {**programmes, **fichiers}
    echecs = sautes = lances = 0
    with tempfile.TemporaryDirectory() as racine:
        bin_ = os.path.join(racine, 'bin')
        os.mkdir(bin_)
        for nom, chemin in programmes.items():
            if chemin:
                place(chemin, os.path.join(bin_, nom), nom, emulateur)
        env = dict(os.environ, PATH=bin_ + os.pathsep + os.environ['PATH'],
                   LC_ALL='C')
        for page in pages:
            ici = os.path.join(racine, 'page')
            shutil.rmtree(ici, ignore_errors=True)
            os.mkdir(ici)
            os.symlink(os.path.join(os.path.abspath(depot), 'examples'),
                       os.path.join(ici, 'examples'))
            for nom, chemin in fichiers.items():
                if chemin:
                    lien = os.path.join(ici, nom)
                    os.makedirs(os.path.dirname(lien), exist_ok=True)
                    place(chemin, lien, nom, emulateur)
            for ligne, commandes in sessions(page):
                origine = '%s:%d' % (page, ligne)
                absents = sorted(n for n, c in noms.items() if not c and any(
                    nomme(x, n) for x, _ in commandes))
                if absents:
                    print('%s: skipped: %s not built' % (origine,
                                                         ', '.join(absents)))
                    sautes += 1
                    continue
                obtenus = lance(commandes, ici, env)
                lances += 1
                for k, (commande, attendu) in enumerate(commandes):
                    obtenu = obtenus[k] if k < len(obtenus) else '(nothing)'
                    if obtenu != attendu:
                        print('%s: $ %s\n--- shown\n%s--- printed\n%s---'
                              % (origine, commande, attendu, obtenu))
                        echecs += 1
                        break
    print('%d blocks ran as shown, %d failed, %d skipped'
          % (lances - echecs, echecs, sautes))
    if echecs:
        return 1
    return SAUTE if sautes else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
