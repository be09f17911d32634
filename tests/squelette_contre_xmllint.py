#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""squelette_xml against xmllint's tree, on real-looking documents.

    squelette_contre_xmllint.py SQUELETTE_XML

Each document is read twice: by squelette_xml, and by xmllint, whose tree
is written out in canonical form (UTF-8, entities expanded, no DTD) and then
given to squelette_xml; the two skeletons must be the same.  The documents:
  - a feed in each encoding family that squelette_xml reads through iconv,
    made from its UTF-8 text by the iconv program;
  - XHTML, MathML and DocBook documents that use their DTDs' entities,
    xmllint reading the DTDs from Debian's catalogue (--loaddtd --nonet,
    packages w3c-sgml-lib and docbook-xml);
  - documents whose internal subset declares entities through parameter
    entities.
Exit status 0 when every skeleton agrees, 1 otherwise; 77 (skipped) when
xmllint or the DTD packages are missing.
"""

import os
import subprocess
import sys
import tempfile

DTD = ['/usr/share/xml/w3c-sgml-lib/schema/dtd', '/usr/share/xml/docbook/schema/dtd']

FLUX = ('<?xml version="1.0" encoding="{c}"?>\n'
        '<rss version="2.0"><channel><title>{t}</title>'
        '<item><{n} a="{t}">{t}</{n}><description><![CDATA[{t}]]></description>'
        '</item></channel></rss>\n')

# (encoding, a name and a text written in it)
CODAGES = [
    ('windows-1252', 'œuvre', 'Café « crème » — 3 €'),
    ('windows-1250', 'żółw', 'Příliš žluťoučký kůň'),
    ('windows-1251', 'новости', 'Съешь же ещё этих мягких булок'),
    ('windows-1253', 'νέα', 'Ξεσκεπάζω την ψυχοφθόρα βδελυγμία'),
    ('windows-1255', 'חדשות', 'דג סקרן שט בים'),
    ('ISO-8859-2', 'zpráva', 'Příliš žluťoučký kůň úpěl'),
    ('ISO-8859-5', 'новости', 'Съешь же ещё этих'),
    ('ISO-8859-7', 'νέα', 'Γαζέες και μυρτιές'),
    ('ISO-8859-15', 'œuvre', 'Œuvre à 3 €'),
    ('KOI8-R', 'новости', 'В чащах юга жил бы цитрус'),
    ('KOI8-U', 'новини', 'Чуєш їх, доцю'),
    ('IBM866', 'новости', 'Широкая электрификация'),
    ('IBM855', 'новости', 'Эх, чужак'),
    ('MacCyrillic', 'новости', 'Любя, съешь щипцы'),
    ('macintosh', 'café', 'Déjà vu'),
    ('Shift_JIS', '項目', '東京の天気、ソフトウェア'),
    ('CP932', '項目', '①東京の天気～'),
    ('EUC-JP', '項目', '東京の天気、ソフトウェア'),
    ('EUC-KR', '항목', '서울의 날씨'),
    ('CP949', '항목', '똠방각하 서울'),
    ('GB2312', '项目', '北京天气晴'),
    ('GBK', '项目', '北京天气晴，氣溫'),
    ('BIG5', '項目', '臺北天氣晴'),
    ('EUC-TW', '項目', '臺北天氣晴'),
]

XHTML = ('<!DOCTYPE html PUBLIC "{p}" "{s}">\n'
         '<html xmlns="http://www.w3.org/1999/xhtml"><head><title>caf&eacute;'
         '</title></head><body><p>&laquo;&nbsp;3&nbsp;&euro;&nbsp;&raquo; '
         '&mdash; &copy;&hellip;<br/></p></body></html>\n')
DOCBOOK = ('<?xml version="1.0"?>\n<!DOCTYPE {r} PUBLIC "{p}" "{s}">\n'
           '<{r}><title>&copy; 2026 &mdash; caf&eacute;</title>'
           '<para>&rarr;&nbsp;&hellip; &trade;<emphasis>x</emphasis></para></{r}>\n')
MATHML = ('<!DOCTYPE math PUBLIC "-//W3C//DTD MathML 2.0//EN" '
          '"http://www.w3.org/Math/DTD/mathml2/mathml2.dtd">\n'
          '<math xmlns="http://www.w3.org/1998/Math/MathML"><mi>&alpha;</mi>'
          '<mo>&InvisibleTimes;</mo><mi>&Rfr;</mi></math>\n')

DOCUMENTS_DTD = [
    ('XHTML 1.0 Strict', XHTML.format(p='-//W3C//DTD XHTML 1.0 Strict//EN',
                                      s='http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd')),
    ('XHTML 1.0 Transitional', XHTML.format(p='-//W3C//DTD XHTML 1.0 Transitional//EN',
                                            s='http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd')),
    ('XHTML 1.0 Frameset', XHTML.format(p='-//W3C//DTD XHTML 1.0 Frameset//EN',
                                        s='http://www.w3.org/TR/xhtml1/DTD/xhtml1-frameset.dtd')),
    ('XHTML 1.1', XHTML.format(p='-//W3C//DTD XHTML 1.1//EN',
                               s='http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd')),
    ('XHTML Basic 1.1', XHTML.format(p='-//W3C//DTD XHTML Basic 1.1//EN',
                                     s='http://www.w3.org/TR/xhtml-basic/xhtml-basic11.dtd')),
    ('MathML 2.0', MATHML),
] + [('DocBook XML ' + v, DOCBOOK.format(
        r=r, p='-//OASIS//DTD DocBook XML V%s//EN' % v,
        s='http://www.oasis-open.org/docbook/xml/%s/docbookx.dtd' % v))
     for v, r in [('4.1.2', 'article'), ('4.2', 'book'), ('4.3', 'article'),
                  ('4.4', 'book'), ('4.5', 'article')]]

SOUS_ENSEMBLE = [
    ('entité paramètre qui déclare', '<!DOCTYPE a [<!ENTITY % d "<!ENTITY e \'<b/><c>x</c>\'>"> %d;]>'
     '<a>&e;<d/>&e;</a>'),
    ('entité qui en référence une autre', '<!DOCTYPE a [<!ENTITY % x "<!ENTITY f \'<g/>\'>">'
     ' %x;<!ENTITY e "&f;<h>&f;</h>">]><a>&e;</a>'),
    ('déclaration suivante', '<!DOCTYPE a [<!ENTITY % d "<!ELEMENT a ANY>"> %d;'
     '<!ENTITY e "<b/>">]><a>&e;</a>'),
]


def squelette(programme, chemin):
    r = subprocess.run([programme, chemin], capture_output=True)
    return r.returncode, r.stdout, r.stderr.decode('utf-8', 'replace')


def arbre_xmllint(programme, chemin, dossier, dtd):
    """squelette_xml's skeleton of xmllint's tree, or an error text."""
    args = ['xmllint', '--nonet', '--noent', '--c14n']
    if dtd:
        args[1:1] = ['--loaddtd']
    r = subprocess.run(args + [chemin], capture_output=True)
    if r.returncode != 0:
        return None, r.stderr.decode('utf-8', 'replace')
    canonique = os.path.join(dossier, 'canonique.xml')
    with open(canonique, 'wb') as f:
        f.write(r.stdout)
    code, sortie, erreur = squelette(programme, canonique)
    return (sortie if code == 0 else None), erreur


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().split('\n')[2].strip())
        return 2
    programme = sys.argv[1]
    if subprocess.run(['sh', '-c', 'command -v xmllint iconv'],
                      capture_output=True).returncode != 0 or \
            not all(os.path.isdir(d) for d in DTD):
        print('skipped: xmllint, iconv or the DTDs are missing (Debian: '
              'libxml2-utils, libc-bin, w3c-sgml-lib, docbook-xml)')
        return 77
    echecs, essais = 0, 0
    with tempfile.TemporaryDirectory() as dossier:
        chemin = os.path.join(dossier, 'doc.xml')
        cas = []
        for codage, nom, texte in CODAGES:
            utf8 = FLUX.format(c=codage, n=nom, t=texte).encode()
            r = subprocess.run(['iconv', '-f', 'UTF-8', '-t', codage],
                               input=utf8, capture_output=True)
            if r.returncode != 0:
                print('FAIL %s: iconv cannot write the feed: %s'
                      % (codage, r.stderr.decode().strip()))
                echecs += 1
                continue
            cas.append((codage, r.stdout, False))
        cas += [(n, d.encode(), True) for n, d in DOCUMENTS_DTD]
        cas += [(n, d.encode(), False) for n, d in SOUS_ENSEMBLE]
        for nom, octets, dtd in cas:
            essais += 1
            with open(chemin, 'wb') as f:
                f.write(octets)
            code, sortie, erreur = squelette(programme, chemin)
            attendu, raison = arbre_xmllint(programme, chemin, dossier, dtd)
            if code != 0 or attendu is None or sortie != attendu:
                echecs += 1
                print('FAIL %s: squelette_xml %d %r %s / xmllint %r %s'
                      % (nom, code, sortie[:200], erreur.strip(),
                         attendu and attendu[:200], raison.strip()))
            else:
                print('ok   %s' % nom)
    print('%d passed, %d failed' % (essais - echecs, echecs))
    return 1 if echecs else 0


if __name__ == '__main__':
    sys.exit(main())
