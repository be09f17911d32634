#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the examples of Markdown and manual pages and checks what they print.

    verifie_exemples.py --depot ROOT [--programme NAME=PATH]...
                        [--fichier RELATIVE=PATH]... [--emulateur CMD]
                        [--lignes-max N] [--comme-la-ci]
                        [--suites CTEST BUILD] PAGE...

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
started through CMD, its argv[0] the name the command gives it; a script
among them runs as it is, and starts the others beside it through CMD.  What a command prints is compared byte for byte with
the lines that follow it; its exit status is not (a terminal does not show
it: a block that means to show it runs `echo $?`).

What is named.  Every page is also read for what a command can check:
  - a path of the repository that the page names (a word with a slash whose
    first part is one of the repository's top-level files or folders, the
    build folders build* and obj-* left out: those are made by the
    commands), and every relative link of a Markdown page, must exist;
    a link's #anchor must be a heading of the page it points to;
  - every package named by an `apt-get install` or `apt install` of a
    Markdown page must be one that .ci/run, or a script it starts,
    installs when it is missing (its `paquets+=(...)` lists, its
    `apt-get install` lines, and debian/control's Build-Depends where it
    runs `apt-get build-dep`), so that what a page tells a user to install
    is what continuous integration is known to work with;
  - a manual page must have a COPYRIGHT section, and its examples (.EX)
    must stand indented (inside .RS and .RE);
  - with --comme-la-ci, the page's install lines name every package that
    .ci/run itself installs for the test command (its own `paquets+=`);
  - with --lignes-max N, the page has at most N lines;
  - with --suites CTEST BUILD, every test of the build folder BUILD (as
    `CTEST -N` lists them) must be named on the page, by its whole name or
    by a prefix written `prefix.`, `prefix.*` or `prefix.NAME`, but the
    GoogleTest tests without a prefix (their names start with a capital),
    and every tests/test_*.cpp of the repository must be named there too.

Exit status: 0 when every block ran as shown, 1 when one did not, 77 (the
test is then listed as skipped) when none failed and some were skipped.
"""

import glob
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
    """Makes the program `chemin` reachable as `lien`, run as `nom`.  A
    script (compare_documents_xml) runs here whatever the build's machine:
    it finds the programs beside it, this folder's wrappers."""
    with open(chemin, 'rb') as f:
        script = f.read(2) == b'#!'
    if not emulateur or script:
        os.symlink(os.path.abspath(chemin), lien)
        return
    with open(lien, 'w') as f:
        f.write('#!/bin/sh\nexec %s -0 %s %s "$@"\n' % (
            emulateur, nom, os.path.abspath(chemin)))
    os.chmod(lien, 0o755)


# What a page names, checked without running it.

def texte_roff(ligne):
    """A text line of a manual page as plain text, near enough for names."""
    ligne = re.sub(r'^\.[A-Z]{1,2}\s+', '', ligne)
    ligne = re.sub(r'\\f(?:\[[^]]*\]|.)|\\&|\\c|\\%', '', ligne)
    ligne = re.sub(r'\\\(..', ' ', ligne)
    return ligne.replace('\\-', '-').replace('\\e', '\\').replace('\\ ', ' ')


def lignes_de_texte(chemin):
    """(line number, text) of a page, a manual page's comments left out."""
    with open(chemin, encoding='utf-8') as f:
        lignes = f.read().split('\n')
    if chemin.endswith('.md'):
        return list(enumerate(lignes, 1))
    return [(n, texte_roff(l)) for n, l in enumerate(lignes, 1)
            if not l.startswith(('.\\"', "'\\\""))]


def racines(depot):
    """The repository's top-level names that a page's paths may start with."""
    return {n for n in os.listdir(depot)
            if n != '.git' and not n.startswith(('build', 'obj-'))}


def existe(depot, chemin):
    chemin = chemin.rstrip('.,:;')
    complet = os.path.join(depot, chemin)
    if '*' in chemin:
        return bool(glob.glob(complet))
    if chemin.endswith('/'):
        return os.path.isdir(complet)
    return os.path.exists(complet)


def ancre(titre):
    """The anchor a Markdown renderer gives a heading."""
    titre = re.sub(r'[`*_\[\]()]', '', titre.strip().lower())
    return re.sub(r'[^\w\- ]', '', titre).replace(' ', '-')


def ancres(chemin):
    with open(chemin, encoding='utf-8') as f:
        return {ancre(m.group(1)) for m in
                re.finditer(r'^#+\s+(.*)$', f.read(), re.MULTILINE)}


def chemins_nommes(page, depot):
    """The faults of the paths and links a page names."""
    fautes, premieres = [], racines(depot)
    for n, ligne in lignes_de_texte(page):
        for m in re.finditer(r'[\w.+*-]*/[\w.+*/-]*', ligne):
            mot, debut = m.group(0), m.start()
            if debut > 0 and ligne[debut - 1] in '$~/:.{':
                continue
            if mot.split('/')[0] not in premieres:
                continue
            if not existe(depot, mot):
                fautes.append('%s:%d: names %s, which the repository does '
                              'not have' % (page, n, mot.rstrip('.,:;')))
        if not page.endswith('.md'):
            continue
        for m in re.finditer(r'\]\(([^)\s]+)\)', ligne):
            cible = m.group(1)
            if re.match(r'[a-z]+:', cible):
                continue
            fichier, _, nom = cible.partition('#')
            vise = (os.path.join(os.path.dirname(page), fichier) if fichier
                    else page)
            if not os.path.exists(vise):
                fautes.append('%s:%d: links to %s, which does not exist'
                              % (page, n, cible))
            elif nom and vise.endswith('.md') and nom not in ancres(vise):
                fautes.append('%s:%d: links to %s, which has no heading '
                              'for #%s' % (page, n, fichier or page, nom))
    return fautes


def scripts_lances(depot, script, vus):
    """`script` and every script of the repository it names, recursively."""
    if script in vus:
        return
    vus.add(script)
    with open(os.path.join(depot, script), encoding='utf-8') as f:
        texte = f.read()
    for m in re.finditer(r'(?<![\w/$.-])((?:\.ci|tests|examples|bench)/'
                         r'[\w./-]*\w)', texte):
        nom = m.group(1)
        chemin = os.path.join(depot, nom)
        if os.path.isfile(chemin) and os.access(chemin, os.X_OK):
            with open(chemin, 'rb') as f:
                if f.read(2) == b'#!':
                    scripts_lances(depot, nom, vus)


def noms_de_paquets(mots):
    """The package names among the words after `apt-get install`."""
    noms = []
    for mot in mots:
        nom = re.match(r'[^&;|)`#]*', mot).group(0).strip('"\'')
        if re.fullmatch(r'[a-z0-9][a-z0-9+.-]+', nom):
            noms.append(nom)
        if len(nom) < len(mot.strip('"\'')):
            break
    return noms


def installes_par_la_ci(depot):
    """What .ci/run and the scripts it starts install when it is missing."""
    vus, paquets = set(), set()
    scripts_lances(depot, '.ci/run', vus)
    for script in vus:
        with open(os.path.join(depot, script), encoding='utf-8') as f:
            texte = f.read()
        for m in re.finditer(r'paquets\+=\(([^)]*)\)', texte):
            paquets.update(w for w in m.group(1).split() if '$' not in w)
        for m in re.finditer(r'apt(?:-get)? install ([^\n]*)', texte):
            paquets.update(noms_de_paquets(m.group(1).split()))
        if 'apt-get build-dep' in texte:
            with open(os.path.join(depot, 'debian', 'control'),
                      encoding='utf-8') as f:
                controle = f.read()
            m = re.search(r'^Build-Depends:(.*?)^\S', controle,
                          re.MULTILINE | re.DOTALL)
            for dependance in m.group(1).split(','):
                nom = dependance.split()[0] if dependance.split() else ''
                if nom:
                    paquets.add(nom.split(':')[0])
    return paquets


def paquets_nommes(page, depot, comme_la_ci):
    """The packages a page's install lines name that CI does not install;
    with `comme_la_ci`, also those that .ci/run itself installs for the
    test command and that no install line of the page names."""
    if not page.endswith('.md'):
        return []
    fautes, installes, nommes = [], None, set()
    for n, ligne in lignes_de_texte(page):
        for m in re.finditer(r'apt(?:-get)? install ([^\n`]*)', ligne):
            if installes is None:
                installes = installes_par_la_ci(depot)
            for nom in noms_de_paquets(m.group(1).split()):
                nommes.add(nom)
                if nom not in installes:
                    fautes.append('%s:%d: installs %s, which .ci/run does '
                                  'not install' % (page, n, nom))
    if comme_la_ci:
        with open(os.path.join(depot, '.ci', 'run'), encoding='utf-8') as f:
            texte = f.read()
        for m in re.finditer(r'paquets\+=\(([^)]*)\)', texte):
            for nom in m.group(1).split():
                if '$' not in nom and nom not in nommes:
                    fautes.append('%s: no install line names %s, which '
                                  '.ci/run installs for the test command'
                                  % (page, nom))
    return fautes


def forme_du_manuel(page):
    """A manual page's COPYRIGHT section and indented examples."""
    if page.endswith('.md'):
        return []
    with open(page, encoding='utf-8') as f:
        lignes = f.read().split('\n')
    fautes, retrait = [], 0
    if not any(re.match(r'\.SH\s+"?COPYRIGHT"?\s*$', l) for l in lignes):
        fautes.append('%s: no COPYRIGHT section' % page)
    for n, ligne in enumerate(lignes, 1):
        if ligne.startswith('.RS'):
            retrait += 1
        elif ligne.startswith('.RE'):
            retrait -= 1
        elif ligne.startswith('.EX') and retrait <= 0:
            fautes.append('%s:%d: an example not indented (.RS before '
                          '.EX, .RE after .EE)' % (page, n))
    return fautes


def suites_nommees(page, depot, ctest, build):
    """The tests of the build and the test files the page does not name."""
    with open(page, encoding='utf-8') as f:
        texte = f.read()
    sortie = subprocess.run([ctest, '-N', '--test-dir', build],
                            stdout=subprocess.PIPE, check=True,
                            universal_newlines=True).stdout
    tests = re.findall(r'^\s*Test\s+#\d+: (\S+)', sortie, re.MULTILINE)
    cites = set(re.findall(r'`([^`\s]+)`', texte))
    prefixes = set()
    for c in cites:
        m = re.fullmatch(r'(\w[\w.]*\.)(?:\*|[A-Z]+)?', c)
        if m:
            prefixes.add(m.group(1))
    fautes = []
    for nom in tests:
        # CTest's stand-in for a test program a partial build left out
        # (the subset of .ci/emulation builds only some): not a test
        if nom.endswith('_NOT_BUILT'):
            continue
        if nom[0].isupper() or nom in cites:
            continue
        if not any(nom.startswith(p) for p in prefixes):
            fautes.append('%s: does not name the test %s' % (page, nom))
    for fichier in sorted(glob.glob(os.path.join(depot, 'tests',
                                                 'test_*.cpp'))):
        nom = os.path.basename(fichier)
        if nom not in texte:
            fautes.append('%s: does not name tests/%s' % (page, nom))
    return fautes


def main(argv):
    args, depot, programmes, fichiers, pages = argv[1:], None, {}, {}, []
    emulateur = lignes_max = suites = None
    comme_la_ci = False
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
        elif a == '--lignes-max':
            lignes_max = int(args.pop(0))
        elif a == '--comme-la-ci':
            comme_la_ci = True
        elif a == '--suites':
            suites = (args.pop(0), args.pop(0))
        else:
            pages.append(a)
    if depot is None or not pages:
        sys.exit(__doc__)

    noms = {**programmes, **fichiers}
    echecs = echecs_blocs = sautes = lances = 0
    with tempfile.TemporaryDirectory() as racine:
        bin_ = os.path.join(racine, 'bin')
        os.mkdir(bin_)
        for nom, chemin in programmes.items():
            if chemin:
                place(chemin, os.path.join(bin_, nom), nom, emulateur)
        env = dict(os.environ, PATH=bin_ + os.pathsep + os.environ['PATH'],
                   LC_ALL='C')
        for page in pages:
            fautes = (chemins_nommes(page, depot) +
                      paquets_nommes(page, depot, comme_la_ci) +
                      forme_du_manuel(page))
            if lignes_max is not None:
                with open(page, encoding='utf-8') as f:
                    n = f.read().count('\n')
                if n > lignes_max:
                    fautes.append('%s: %d lines, more than %d'
                                  % (page, n, lignes_max))
            if suites is not None:
                fautes += suites_nommees(page, depot, *suites)
            for faute in fautes:
                print(faute)
            echecs += len(fautes)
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
                        echecs_blocs += 1
                        break
    print('%d blocks ran as shown, %d failed, %d skipped'
          % (lances - echecs_blocs, echecs_blocs, sautes))
    if echecs > echecs_blocs:
        print('%d faults in what the pages name' % (echecs - echecs_blocs))
    if echecs:
        return 1
    return SAUTE if sautes else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
