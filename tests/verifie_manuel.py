#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that every message the program can print is in its manual pages.

    verifie_manuel.py [--version V] SOURCE.cpp... -- PAGE.1...

With --version, the .TH line of every page must also name the program and
that version as its source field ("compare_arbres_xml 1.0.0"), so that a
page shows the version it describes.

Which messages.  The source files are read (comments and preprocessor lines
dropped) and these calls give the messages:

  - fprintf(stderr, FORMAT, ...) and fputs(TEXT, stderr): everything written
    to standard error;
  - puts(...) with string literals in its argument: whole lines on standard
    output, the verdicts.  puts of a variable (the reader's trace, printed
    only by a build with the trace on) and printf/fputs on standard output
    (pieces of the comparison trace and of the tree printer, described in
    OUTPUT) are not messages.

Adjacent literals are joined, as the compiler does; a literal chosen by
`?:` is a message of its own.  When a conversion of a standard error format
is fed by a parameter of the function around the call, the messages are the
format with that conversion replaced by each literal the callers pass, also
through functions that hand their own parameter on (erreur("LB"), and
balise(..., "BO") which passes its rule to erreur).  If some caller passes
anything else, the format with the conversion left open is a message too.

Where.  In the DIAGNOSTICS section of every page given (up to the next .SH),
as a reader sees it: font changes are ignored, except that italics mark a
placeholder; escapes are turned into the characters they show, and a bare
' - ` into the typographic characters formatters may show for them, so an
exact apostrophe or hyphen must be written \\(aq or \\-.  A message must
stand within one paragraph or tag, spaces where the source has them.

Placeholder rule.  A printf conversion (%s, %d, %ld, ...) stands in the page
as one italic word or phrase, e.g. the format "analyse du fichier : %s\\n" as
\\fBanalyse du fichier : \\fIpath\\fR.  Everything else is literal; the final
newline is not part of the text.
"""

import re
import sys

# ---------------------------------------------------------------------------
# C source: tokens, calls, function definitions

JETON = re.compile(
    r'(?P<blanc>\s+)|(?P<commentaire>//[^\n]*|/\*.*?\*/)'
    r'|(?P<chaine>"(?:[^"\\\n]|\\.)*")|(?P<car>\'(?:[^\'\\\n]|\\.)+\')'
    r'|(?P<nom>[A-Za-z_]\w*)|(?P<nombre>\d[\w.]*)|(?P<signe>.)',
    re.S)

ECHAPPEMENT_C = {'n': '\n', 't': '\t', 'r': '\r', '0': '\0', '\\': '\\',
                 '"': '"', "'": "'", '?': '?', 'a': '\a', 'b': '\b',
                 'f': '\f', 'v': '\v'}


def decode_litteral(texte):
    """The bytes of a C string literal (its quotes included), as text."""
    corps = texte[1:-1]
    octets = bytearray()
    i = 0
    while i < len(corps):
        c = corps[i]
        if c != '\\':
            octets += c.encode('utf-8')
            i += 1
            continue
        suite = corps[i + 1]
        m = re.match(r'[0-7]{1,3}', corps[i + 1:])
        if m:
            octets.append(int(m.group(), 8))
            i += 1 + len(m.group())
        elif suite == 'x':
            m = re.match(r'[0-9A-Fa-f]+', corps[i + 2:])
            octets.append(int(m.group(), 16))
            i += 2 + len(m.group())
        else:
            octets += ECHAPPEMENT_C[suite].encode()
            i += 2
    return octets.decode('utf-8')


def jetons(source):
    """(kind, text) pairs; literals are decoded, comments and # lines gone."""
    source = re.sub(r'^[ \t]*#(?:[^\n]*\\\n)*[^\n]*', '', source, flags=re.M)
    for m in JETON.finditer(source):
        genre = m.lastgroup
        if genre in ('blanc', 'commentaire'):
            continue
        if genre == 'chaine':
            yield ('chaine', decode_litteral(m.group()))
        else:
            yield (genre, m.group())


def fermeture(liste, i, ouvrant, fermant):
    """Index of the token that closes liste[i] (an opening sign)."""
    profondeur = 0
    for j in range(i, len(liste)):
        if liste[j] == ('signe', ouvrant):
            profondeur += 1
        elif liste[j] == ('signe', fermant):
            profondeur -= 1
            if profondeur == 0:
                return j
    raise ValueError('unbalanced ' + ouvrant)


def arguments(liste, i):
    """The arguments, as token lists, of the call whose '(' is liste[i]."""
    fin = fermeture(liste, i, '(', ')')
    args, courant, profondeur = [], [], 0
    for jeton in liste[i + 1:fin]:
        if jeton[0] == 'signe' and jeton[1] in '([{':
            profondeur += 1
        elif jeton[0] == 'signe' and jeton[1] in ')]}':
            profondeur -= 1
        if jeton == ('signe', ',') and profondeur == 0:
            args.append(courant)
            courant = []
        else:
            courant.append(jeton)
    if courant or args:
        args.append(courant)
    return args


def litteraux(arg):
    """The strings an argument can be: each run of adjacent literals."""
    resultat, courant = [], None
    for genre, texte in arg:
        if genre == 'chaine':
            courant = texte if courant is None else courant + texte
        elif courant is not None:
            resultat.append(courant)
            courant = None
    if courant is not None:
        resultat.append(courant)
    return resultat


class Appel:
    def __init__(self, nom, args, dans):
        self.nom, self.args, self.dans = nom, args, dans


def analyse(liste):
    """The calls, each with the function it is in, and the parameters of
    every function defined: ({name: [parameter names]}, [Appel])."""
    definitions, appels = {}, []
    pile = []  # (function, index of its closing brace)
    for i, (genre, texte) in enumerate(liste):
        while pile and i > pile[-1][1]:
            pile.pop()
        if genre != 'nom' or i + 1 >= len(liste):
            continue
        if liste[i + 1] != ('signe', '('):
            continue
        fin = fermeture(liste, i + 1, '(', ')')
        apres = fin + 1
        while apres < len(liste) and liste[apres][1] in ('const', 'noexcept'):
            apres += 1
        if apres < len(liste) and liste[apres] == ('signe', '{') \
                and not pile:
            noms = [next((t for g, t in reversed(p) if g == 'nom'), None)
                    for p in arguments(liste, i + 1)]
            definitions[texte] = noms
            pile.append((texte, fermeture(liste, apres, '{', '}')))
        else:
            dans = pile[-1][0] if pile else None
            appels.append(Appel(texte, arguments(liste, i + 1), dans))
    return definitions, appels


CONVERSION = re.compile(
    r'%[-+ #0]*\d*(?:\.\d+)?(?:hh|h|ll|l|j|z|t|L)?[diouxXeEfgGcsp]|%%')


def conversions(format_):
    return [m for m in CONVERSION.finditer(format_) if m.group() != '%%']


def decoupe(format_, valeurs={}):
    """A format as parts: text, or None for a conversion left open;
    valeurs gives the text of some conversions, by index."""
    parts, debut = [], 0
    for k, m in enumerate(conversions(format_)):
        parts.append(format_[debut:m.start()].replace('%%', '%'))
        parts.append(valeurs.get(k))
        debut = m.end()
    parts.append(format_[debut:].replace('%%', '%'))
    return parts


def messages(sources):
    """Each message as a list of parts (see decoupe)."""
    liste = []
    for chemin in sources:
        with open(chemin, encoding='utf-8') as f:
            liste += list(jetons(f.read()))
    definitions, appels = analyse(liste)

    def parametre(arg, fonction):
        # Index of the parameter of `fonction` that `arg` is, or None.
        if fonction and len(arg) == 1 and arg[0][0] == 'nom' \
                and arg[0][1] in definitions.get(fonction, []):
            return definitions[fonction].index(arg[0][1])
        return None

    def valeurs(fonction, p, vus=()):
        # The literals that reach parameter p of `fonction`, and whether
        # something else can reach it too.
        appelants = [a for a in appels if a.nom == fonction]
        trouves, ouvert = [], not appelants
        for a in appelants:
            arg = a.args[p] if p < len(a.args) else []
            q = parametre(arg, a.dans)
            if len(arg) == 1 and arg[0][0] == 'chaine':
                trouves.append(arg[0][1])
            elif q is not None and (a.dans, q) not in vus:
                autres, o = valeurs(a.dans, q, vus + ((fonction, p),))
                trouves += autres
                ouvert = ouvert or o
            else:
                ouvert = True
        return trouves, ouvert

    resultat = []
    for a in appels:
        if a.nom == 'fprintf' and len(a.args) >= 2 \
                and a.args[0] == [('nom', 'stderr')]:
            for format_ in litteraux(a.args[1]):
                alimente, ouvert = False, False
                for k, arg in enumerate(a.args[2:]):
                    p = parametre(arg, a.dans)
                    if p is None:
                        continue
                    trouves, o = valeurs(a.dans, p)
                    resultat += [decoupe(format_, {k: t}) for t in trouves]
                    alimente, ouvert = True, ouvert or o
                if ouvert or not alimente:
                    resultat.append(decoupe(format_))
        elif a.nom == 'fputs' and len(a.args) == 2 \
                and a.args[1] == [('nom', 'stderr')]:
            resultat += [decoupe(t) for t in litteraux(a.args[0])]
        elif a.nom == 'puts' and len(a.args) == 1:
            resultat += [decoupe(t) for t in litteraux(a.args[0])]
    return resultat


# ---------------------------------------------------------------------------
# Manual page: the DIAGNOSTICS section as shown

ITALIQUE, ROMAIN, PARAGRAPHE = '\x01', '\x02', '\n'

GLYPHES = {
    'aq': "'", 'dq': '"', 'lq': '\u201c', 'rq': '\u201d', 'oq': '\u2018',
    'cq': '\u2019', 'Fo': '\u00ab', 'Fc': '\u00bb', 'em': '\u2014',
    'en': '\u2013', 'hy': '\u2010', 'bu': '\u2022', 'co': '\u00a9',
    'rs': '\\', 'ti': '~', 'ha': '^', 'ga': '`', 'aa': '\u00b4',
    "'e": '\u00e9', "`e": '\u00e8', '^e': '\u00ea', '`a': '\u00e0',
    "'E": '\u00c9', '`u': '\u00f9', '^o': '\u00f4', ',c': '\u00e7',
}
SIMPLES = {"'": '\u2019', '`': '\u2018', '-': '\u2010'}


class Page:
    """Turns roff lines into shown text; italics between the two marks."""

    def __init__(self):
        self.texte = []
        self.police = 'R'

    def change(self, police):
        if (police == 'I') != (self.police == 'I'):
            self.texte.append(ITALIQUE if police == 'I' else ROMAIN)
        self.police = police

    def ecrit(self, ligne, origine):
        i = 0
        while i < len(ligne):
            c = ligne[i]
            if c != '\\':
                self.texte.append(SIMPLES.get(c, c))
                i += 1
                continue
            e = ligne[i + 1] if i + 1 < len(ligne) else ''
            if e == 'f':
                m = re.match(r'\((..)|\[([^]]*)\]|(.)', ligne[i + 2:])
                nom = next(g for g in m.groups() if g is not None)
                self.change({'P': 'R', '': 'R'}.get(nom, nom[:1]))
                i += 2 + len(m.group())
            elif e == '(':
                nom = ligne[i + 2:i + 4]
                self.texte.append(self.glyphe(nom, origine))
                i += 4
            elif e == '[':
                fin = ligne.index(']', i)
                self.texte.append(self.glyphe(ligne[i + 2:fin], origine))
                i = fin + 1
            elif e == '"':
                break
            elif e in '&%|^c':
                i += 2
            elif e in ' ~0':
                self.texte.append(' ')
                i += 2
            elif e in '-e\\':
                self.texte.append('-' if e == '-' else '\\')
                i += 2
            else:
                raise ValueError('%s: escape \\%s not understood' % (origine, e))
        return ligne.endswith('\\c')

    @staticmethod
    def glyphe(nom, origine):
        if nom not in GLYPHES:
            raise ValueError('%s: glyph \\(%s not understood' % (origine, nom))
        return GLYPHES[nom]


def arguments_macro(reste):
    args, m = [], re.finditer(r'"((?:[^"]|"")*)"?|((?:[^ "\\]|\\.)+)', reste)
    for a in m:
        args.append(a.group(1).replace('""', '"') if a.group(1) is not None
                    else a.group(2))
    return args


def diagnostics(chemin):
    """The DIAGNOSTICS section as shown: one line per paragraph or tag."""
    with open(chemin, encoding='utf-8') as f:
        lignes = f.read().split('\n')
    page, dedans, tag, colle = Page(), False, False, False
    for n, ligne in enumerate(lignes, 1):
        origine = '%s:%d' % (chemin, n)
        if ligne.startswith(('.', "'")):
            m = re.match(r"[.'][ \t]*(\S*)[ \t]*(.*)", ligne)
            macro, reste = m.group(1), m.group(2)
            if macro == 'SH':
                dedans = arguments_macro(reste) == ['DIAGNOSTICS']
            if not dedans or macro.startswith('\\"'):
                continue
            polices = {'B': 'B', 'I': 'I', 'BR': 'BR', 'RB': 'RB', 'BI': 'BI',
                       'IB': 'IB', 'IR': 'IR', 'RI': 'RI'}.get(macro)
            if polices is None:
                page.texte.append(PARAGRAPHE)
                tag = macro == 'TP'
                continue
            if not colle:
                page.texte.append(' ')
            args = arguments_macro(reste)
            if len(polices) == 1:  # .B and .I set their words apart
                args = [' '.join(args)]
            for k, arg in enumerate(args):
                page.change(polices[k % len(polices)])
                colle = page.ecrit(arg, origine)
            page.change('R')
        elif dedans:
            if not colle:
                page.texte.append(' ')
            colle = page.ecrit(ligne, origine)
        else:
            continue
        if tag and not colle:
            page.texte.append(PARAGRAPHE)
            tag = False
    texte = ''.join(page.texte)
    texte = re.sub(ROMAIN + '(\\s*)' + ITALIQUE, '\\1', texte)
    return [re.sub(' +', ' ', l).strip() for l in texte.split(PARAGRAPHE)]


def motif(parts):
    morceaux = []
    for p in parts:
        if p is None:
            morceaux.append(ITALIQUE + '[^' + ITALIQUE + ROMAIN + ']+'
                            + ROMAIN)
        else:
            morceaux.append(re.escape(re.sub(' +', ' ', p)))
    return re.compile(''.join(morceaux))


def affiche(parts):
    return ''.join('<...>' if p is None else p for p in parts)


def verifie_version(chemin, version):
    """Whether the page's .TH gives "compare_arbres_xml VERSION" as source."""
    with open(chemin, encoding='utf-8') as f:
        th = [arguments_macro(l[3:]) for l in f.read().split('\n')
              if re.match(r'\.TH\s', l)]
    attendu = 'compare_arbres_xml ' + version
    if len(th) != 1 or len(th[0]) < 4 or th[0][3] != attendu:
        print('%s: .TH does not give "%s" as its source: %s'
              % (chemin, attendu, th))
        return False
    return True


def main(argv):
    if '--' not in argv:
        sys.exit(__doc__)
    version = None
    if argv[1:2] == ['--version']:
        version, argv = argv[2], argv[:1] + argv[3:]
    sep = argv.index('--')
    sources, pages = argv[1:sep], argv[sep + 1:]
    manquants = 0
    if version is not None:
        for page in pages:
            manquants += not verifie_version(page, version)
    attendus = []
    for parts in messages(sources):
        # A message is checked line by line; its final newline goes.
        lignes = [[]]
        for p in parts:
            if p is None:
                lignes[-1].append(None)
                continue
            morceaux = p.split('\n')
            lignes[-1].append(morceaux[0])
            lignes += [[m] for m in morceaux[1:]]
        for ligne in lignes:
            if any(p is None or p for p in ligne) and ligne not in attendus:
                attendus.append(ligne)
    if not attendus:
        sys.exit('no message found in ' + ' '.join(sources))
    for page in pages:
        section = diagnostics(page)
        if not any(section):
            print('%s: no DIAGNOSTICS section' % page)
            manquants += 1
            continue
        for parts in attendus:
            m = motif(parts)
            if not any(m.search(l) for l in section):
                print('%s: DIAGNOSTICS lacks "%s"' % (page, affiche(parts)))
                manquants += 1
    if manquants:
        return 1
    print('%d messages, all in DIAGNOSTICS of %s'
          % (len(attendus), ', '.join(pages)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
