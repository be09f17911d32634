#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes src/squelette_dtd_connues.cpp: the DTDs that squelette_xml knows
without reading them, and the names of their general entities that stand
for text.

    src/squelette_dtd_connues.py [--verifie] [OUTPUT]

Each DTD is read from Debian's copy (packages w3c-sgml-lib and docbook-xml,
under /usr/share/xml), by expat (Python's pyexpat), the external subset and
its parameter entities resolved through the packages' XML catalogs, as a
validating parser reads it.  An entity stands for text when it is internal
and its replacement text holds no '<' and no reference but to characters or
to other entities that stand for text.  A DTD is identified by its public
identifier and every system identifier the catalogs give for the same
file.  Without OUTPUT the table goes to standard output; with --verifie, it
is compared with OUTPUT instead, blanks aside (clang-format lays it out), and
the exit status says whether they are the same (77: the packages are not
installed).
"""

import os
import pyexpat
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

RACINES = ['/usr/share/xml/w3c-sgml-lib/schema/dtd', '/usr/share/xml/docbook/schema/dtd']
PAQUETS = ['w3c-sgml-lib', 'docbook-xml']

# (name in messages, public identifier), in the order of the table.
DTD = [
    ('XHTML 1.0 Strict', '-//W3C//DTD XHTML 1.0 Strict//EN'),
    ('XHTML 1.0 Transitional', '-//W3C//DTD XHTML 1.0 Transitional//EN'),
    ('XHTML 1.0 Frameset', '-//W3C//DTD XHTML 1.0 Frameset//EN'),
    ('XHTML 1.1', '-//W3C//DTD XHTML 1.1//EN'),
    ('XHTML Basic 1.0', '-//W3C//DTD XHTML Basic 1.0//EN'),
    ('XHTML Basic 1.1', '-//W3C//DTD XHTML Basic 1.1//EN'),
    ('XHTML 1.1 plus MathML 2.0', '-//W3C//DTD XHTML 1.1 plus MathML 2.0//EN'),
    ('MathML 2.0', '-//W3C//DTD MathML 2.0//EN'),
    ('DocBook XML 4.1.2', '-//OASIS//DTD DocBook XML V4.1.2//EN'),
    ('DocBook XML 4.2', '-//OASIS//DTD DocBook XML V4.2//EN'),
    ('DocBook XML 4.3', '-//OASIS//DTD DocBook XML V4.3//EN'),
    ('DocBook XML 4.4', '-//OASIS//DTD DocBook XML V4.4//EN'),
    ('DocBook XML 4.5', '-//OASIS//DTD DocBook XML V4.5//EN'),
]

CATALOGUE = '{urn:oasis:names:tc:entity:xmlns:xml:catalog}'


def catalogues():
    """{public id: path} and {system id: path} from every catalog.xml."""
    publics, systemes = {}, {}
    for racine in RACINES:
        for dossier, _, fichiers in sorted(os.walk(racine)):
            if 'catalog.xml' not in fichiers:
                continue
            chemin = os.path.join(dossier, 'catalog.xml')
            for e in ET.parse(chemin).getroot().iter():
                uri = e.get('uri')
                if uri is None:
                    continue
                cible = os.path.normpath(os.path.join(dossier, uri))
                if e.tag == CATALOGUE + 'public':
                    publics.setdefault(e.get('publicId'), cible)
                elif e.tag == CATALOGUE + 'system':
                    systemes.setdefault(e.get('systemId'), cible)
    return publics, systemes


def lit_dtd(public, publics, systemes):
    """{name: replacement text or None (external)} of the general entities
    the DTD declares, the first declaration of each."""
    entites = {}

    def resout(base, systeme, public_):
        if public_ and public_ in publics:
            return publics[public_]
        if systeme in systemes:
            return systemes[systeme]
        if systeme and base and not re.match(r'\w+:', systeme):
            return os.path.normpath(os.path.join(os.path.dirname(base), systeme))
        raise SystemExit('%s: cannot resolve %s %s' % (public, public_, systeme))

    def prepare(p):
        p.SetParamEntityParsing(pyexpat.XML_PARAM_ENTITY_PARSING_ALWAYS)
        p.EntityDeclHandler = declaration
        p.ExternalEntityRefHandler = externe(p)

    def declaration(nom, parametre, valeur, base, systeme, public_, notation):
        if not parametre:
            entites.setdefault(nom, valeur if notation is None else None)

    def externe(p):
        def lit(contexte, base, systeme, public_):
            chemin = resout(base, systeme, public_)
            q = p.ExternalEntityParserCreate(contexte)
            q.SetBase(chemin)
            prepare(q)
            with open(chemin, 'rb') as f:
                q.Parse(f.read(), True)
            return 1
        return lit

    p = pyexpat.ParserCreate()
    prepare(p)
    p.SetBase(publics[public])
    p.Parse(('<!DOCTYPE x PUBLIC "%s" "x.dtd"><x/>' % public).encode(), True)
    return entites


def textes(entites):
    """The names whose entity stands for text."""
    reference = re.compile(r'&(#?)([^;]*);')
    connus = {}

    def texte(nom, vus=()):
        if nom in connus:
            return connus[nom]
        valeur = entites.get(nom)
        ok = valeur is not None and '<' not in valeur and nom not in vus
        if ok:
            reste = reference.sub('', valeur)
            ok = '&' not in reste and all(
                diese or texte(n, vus + (nom,))
                for diese, n in reference.findall(valeur))
        connus[nom] = ok
        return ok

    return sorted((n for n in entites if texte(n)), key=lambda n: n.encode())


def table():
    publics, systemes = catalogues()
    noms_de = [set(textes(lit_dtd(public, publics, systemes))) for _, public in DTD]
    # Each name once: the names grouped by the DTDs that declare them, and
    # each DTD the groups it has.
    groupes = {}
    for nom in set().union(*noms_de):
        cle = tuple(k for k, noms in enumerate(noms_de) if nom in noms)
        groupes.setdefault(cle, []).append(nom)
    ordre = sorted(groupes, key=lambda cle: (-len(cle), cle))
    versions = []
    for paquet in PAQUETS:
        v = subprocess.run(['dpkg-query', '-W', '-f=${Version}', paquet],
                           capture_output=True, text=True).stdout
        versions.append('%s %s' % (paquet, v))

    l = ['// SPDX-License-Identifier: MIT',
         '// The DTDs that squelette_xml knows without reading them, and the names',
         '// of their general entities that stand for text.  Written by',
         '// src/squelette_dtd_connues.py from Debian\'s copies (%s):' % ', '.join(versions),
         '// run it again rather than edit this file.',
         '#include "squelette_entites.h"',
         '',
         '#include <cstdint>',
         '',
         '// Every name once, each ended by its NUL, in groups of the names that',
         '// the same DTDs declare, sorted by bytes in each group; where each name',
         '// starts; and where each group starts.  One string and offsets: an array',
         '// of pointers would cost the dynamic loader a relocation per name at',
         '// every start.',
         'const char noms_entites[] =']
    debuts, premiers, n = [], [], 0
    for cle in ordre:
        premiers.append((len(debuts), len(groupes[cle])))
        for nom in sorted(groupes[cle], key=lambda x: x.encode()):
            debuts.append(n)
            n += len(nom.encode()) + 1
            l.append('    "%s\\0"' % nom)
    if n > 65535:
        raise SystemExit('the names take more than 64 KiB')
    l.append('    ;')
    l.append('const uint16_t debuts_entites[] = {%s};' % ', '.join(map(str, debuts)))
    l.append('const groupe_entites groupes_entites[] = {%s};'
             % ', '.join('{%d, %d}' % p for p in premiers))
    l.append('')
    l.append('namespace {')
    l.append('')
    for k, (nom, public) in enumerate(DTD):
        fichier = publics[public]
        ids = sorted(s_ for s_, f in systemes.items() if f == fichier)
        l.append('const char *const systemes_%d[] = {' % k)
        l += ['    "%s",' % s_ for s_ in ids]
        l.append('};')
        l.append('const uint8_t groupes_%d[] = {%s};'
                 % (k, ', '.join(str(i) for i, cle in enumerate(ordre) if k in cle)))
        l.append('')
    l.append('} // namespace')
    l.append('')
    l.append('const dtd_connue dtd_connues[] = {')
    for k, (nom, public) in enumerate(DTD):
        fichier = publics[public]
        ids = [s_ for s_, f in systemes.items() if f == fichier]
        nombre = sum(1 for cle in ordre if k in cle)
        l.append('    {"%s", "%s", systemes_%d, %d, groupes_%d, %d},'
                 % (nom, public, k, len(ids), k, nombre))
    l.append('};')
    l.append('')
    l.append('const size_t nombre_dtd_connues = %d;' % len(DTD))
    texte = '\n'.join(l) + '\n'
    formate = subprocess.run(['clang-format', '--assume-filename=x.cpp'],
                             input=texte, capture_output=True, text=True,
                             cwd=os.path.dirname(os.path.abspath(__file__)))
    return formate.stdout if formate.returncode == 0 else texte


def main():
    args = sys.argv[1:]
    verifie = '--verifie' in args
    args = [a for a in args if a != '--verifie']
    if not all(os.path.isdir(r) for r in RACINES):
        print('skipped: the DTDs are not installed (Debian: %s)' % ' '.join(PAQUETS))
        return 77
    t = table()
    if verifie:
        with open(args[0], encoding='utf-8') as f:
            if ''.join(f.read().split()) != ''.join(t.split()):
                print('%s differs from what the DTDs give: run %s %s'
                      % (args[0], sys.argv[0], args[0]))
                return 1
        print('%s: as the DTDs give it' % args[0])
        return 0
    if args:
        with open(args[0], 'w', encoding='utf-8') as f:
            f.write(t)
    else:
        sys.stdout.write(t)
    return 0


if __name__ == '__main__':
    sys.exit(main())
