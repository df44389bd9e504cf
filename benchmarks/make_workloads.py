#!/usr/bin/env python3
"""Writes the workloads of vorlandt_vs_peers.sh into a directory, with their expected outputs.

    make_workloads.py DIR SIZE_MIB...

The expected texts come from a plain model of the token replacement written here (the scan for
the leftmost '%' pair without a blank, unknown names left as written with their closing '%'
unread, values expanded one level deeper up to the recursion limit) and from conditional blocks
whose results are written down beside them.
"""

import os
import random
import sys

RECURSION = 10
NAMES = ["T%03d" % i for i in range(1000)]
WORDS = ["alpha", "beta", "gamma", "delta", "Grüße", "naïve", "日本語", "omega", "data",
         "50% of them", "build", "tree", "value", "line", "text", "node"]


def token_values():
    """1000 names; every tenth value refers to the next name, every hundredth to a referring one."""
    values = {}
    for i, name in enumerate(NAMES):
        if i % 100 == 0:
            values[name] = "<%d:%%T%03d%%>" % (i, (i + 10) % 1000)
        elif i % 10 == 0:
            values[name] = "<%d:%%T%03d%%>" % (i, (i + 1) % 1000)
        else:
            values[name] = "v%d-%s" % (i, "wert-ä" if i % 7 == 0 else "value")
    values["ON"] = "1"
    values["OFF"] = "false"
    return values


def find_reference(text, start):
    """(open, close) of the leftmost '%', a name without '%' and blank, '%' at or after start."""
    candidate = text.find("%", start)
    while candidate >= 0:
        close = text.find("%", candidate + 1)
        if close < 0:
            return None
        if close - candidate > 1 and " " not in text[candidate + 1:close]:
            return candidate, close
        candidate = close
    return None


def replace_tokens(text, tokens, depth, wrap=None):
    """The text with its references replaced; `wrap` gives the text put in for a known name."""
    if depth >= RECURSION:
        return text
    out = []
    copied = 0
    found = find_reference(text, 0)
    while found:
        open_, close = found
        out.append(text[copied:open_])
        name = text[open_ + 1:close]
        if name in tokens:
            out.append(wrap(name) if wrap else replace_tokens(tokens[name], tokens, depth + 1))
            copied = close + 1
        else:
            out.append(text[open_:close])
            copied = close
        found = find_reference(text, copied)
    out.append(text[copied:])
    return "".join(out)


# Conditional blocks as they stand in the text, and what each leaves (ON true, OFF false).
BLOCKS = [
    ("%IF%%ON%\nkept %T005% line\n%ELSE%\ndropped line\n%ENDIF%\n", "kept %T005% line\n"),
    ("%IF%%and(ON, not(OFF))%\nboth %T017% here\n%ENDIF% trailing note\n", "both %T017% here\n"),
    ("%IF%%OFF%\ngone %T003% away\n%ENDIF%\n", ""),
    ("a %IF%%OFF%x%ENDIF% b\n", "a "),
    ("%IF%%ON%\nouter %T100% x\n%IF%%OFF%\ninner\n%ELSE%\nelse %T200% y\n%ENDIF%\n%ENDIF%\n",
     "outer %T100% x\nelse %T200% y\n"),
    ("%IF%%ON%\r\nyes %T999% crlf\r\n%ENDIF%\r\n", "yes %T999% crlf\r\n"),
]


def text_chunk(seed):
    """About 1 MiB of lines, a reference every ~77 bytes, a conditional block every 40 lines:
    the text, the text with its blocks resolved, and the same with ${NAME} references."""
    rng = random.Random(seed)
    source, resolved = [], []
    size = 0
    line = 0
    while size < 1024 * 1024:
        if line % 40 == 39:
            block, kept = BLOCKS[rng.randrange(len(BLOCKS))]
            source.append(block)
            resolved.append(kept)
            size += len(block.encode())
        words = " ".join(rng.choice(WORDS) for _ in range(4))
        name = "NOPE" if line % 97 == 0 else NAMES[rng.randrange(len(NAMES))]
        text = "%s %%%s%% %s%s\n" % (words, name, "% x% and %% " if line % 53 == 0 else "",
                                     " ".join(rng.choice(WORDS) for _ in range(4)))
        source.append(text)
        resolved.append(text)
        size += len(text.encode())
        line += 1
    return "".join(source), "".join(resolved)


def write(path, text, times=1, newline=""):
    with open(path, "w", encoding="utf-8", newline=newline) as out:
        for _ in range(times):
            out.write(text)


def token_file(path, tokens):
    with open(path, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="utf-8"?>\n<tokens>\n')
        for name, value in tokens.items():
            out.write('  <token name="%s"><![CDATA[%s]]></token>\n' % (name, value))
        out.write("</tokens>\n")


def text_workloads(directory, sizes, tokens):
    source, resolved = text_chunk(9)
    expected = replace_tokens(resolved, tokens, 0)
    for_envsubst = replace_tokens(resolved, tokens, 0, wrap=lambda name: "${%s}" % name)
    for size in sizes:
        write(os.path.join(directory, "text%d.txt" % size), source, size)
        write(os.path.join(directory, "text%d.noblocks" % size), resolved, size)
        write(os.path.join(directory, "text%d.expected" % size), expected, size)
        write(os.path.join(directory, "text%d.envsubst" % size), for_envsubst, size)
    with open(os.path.join(directory, "envsubst.env"), "w", encoding="utf-8") as out:
        for name in NAMES:
            out.write("export %s='%s'\n" % (name, replace_tokens(tokens[name], tokens, 1)))
    with open(os.path.join(directory, "envsubst.format"), "w", encoding="utf-8") as out:
        out.write(" ".join("${%s}" % name for name in NAMES))


def block_workloads(directory):
    """Conditional blocks of every shape; the expected text where it is simple to state."""
    n = 16000
    shapes = {
        "nested_else": ("%IF%%A%\n" * n + "y\n" + "%ENDIF%ELSE%\nz\n" * n + "%ENDIF%\n" * n, None),
        "nested_endif": ("%IF%%A%\n" * n + "y\n" + "%ENDIF%ENDIF%\nz\n" * n + "%ENDIF%\n" * n, None),
        "flat_1m": ("".join(BLOCKS[i % 4][0] + "next\n" for i in range(1000000)),
                    "".join(BLOCKS[i % 4][1] + "next\n" for i in range(1000000))),
        "deep_100k": ("%IF%%ON%\n" * 100000 + "core\n" + "%ENDIF%\n" * 100000, "core\n"),
        "one_line_100k": ("".join("%IF%%ON%a" if i % 2 == 0 else "%IF%%OFF%b%ELSE%c"
                                  for i in range(100000)) + "core" + "%ENDIF%" * 100000 +
                          "\nnext\n", None),
    }
    for name, (text, expected) in shapes.items():
        write(os.path.join(directory, "blocks_%s.txt" % name), text)
        if expected is not None:
            write(os.path.join(directory, "blocks_%s.expected" % name), expected)
    token_file(os.path.join(directory, "blocks.xml"), {"A": "1", "ON": "1", "OFF": "false"})


def small_lines(rng, references):
    """About 25 bytes a line, each line with one reference."""
    return "".join("%s %%%s%% %s\n" % (rng.choice(WORDS), rng.choice(NAMES), rng.choice(WORDS))
                   for _ in range(references))


def prose_lines(rng, references):
    """About 700 bytes in ten lines, the references in every other line."""
    lines = []
    for n in range(10):
        words = [rng.choice(WORDS) for _ in range(9)]
        if n % 2 == 0 and n // 2 < references:
            words.insert(4, "%%%s%%" % rng.choice(NAMES))
        line = " ".join(words)
        lines.append((line + " " + "-" * 70)[:69] + "\n")
    return "".join(lines)


# name: (file text, references per file)
TREES = {"tree": (small_lines, 8), "tree700": (prose_lines, 5)}


def tree_workload(directory, tokens, tree):
    """10,000 small files in 100 directories (src_TREE), what a rewrite gives (TREE_expected),
    and a configuration that rewrites them all with one wildcard entry per directory
    (TREE_rewrite.xml) and one that copies them (TREE_copy.xml)."""
    make_text, references = TREES[tree]
    rng = random.Random(5)
    rewrite, copy = [], []
    for d in range(100):
        sub = "d%02d" % d
        os.makedirs(os.path.join(directory, "src_" + tree, sub), exist_ok=True)
        os.makedirs(os.path.join(directory, tree + "_expected", sub), exist_ok=True)
        for f in range(100):
            lines = make_text(rng, references)
            write(os.path.join(directory, "src_" + tree, sub, "f%03d.txt" % f), lines)
            write(os.path.join(directory, tree + "_expected", sub, "f%03d.txt" % f),
                  replace_tokens(lines, tokens, 0))
        rewrite.append('<files sourcePath="%s" destinationPath="%s"><file><source>*.txt'
                       '</source></file></files>' % (sub, sub))
        copy.append('<files sourcePath="%s" destinationPath="%s"><file copyOnly="true"><source>'
                    '*.txt</source></file></files>' % (sub, sub))
    for name, entries in (("_rewrite.xml", rewrite), ("_copy.xml", copy)):
        write(os.path.join(directory, tree + name),
              '<vorlandt><parse><tokenFiles><tokenFile>%VORLANDT_CONFIG_DIR%tokens.xml'
              '</tokenFile></tokenFiles><parseFiles>' + "".join(entries) +
              '</parseFiles></parse></vorlandt>\n')


def main():
    directory = sys.argv[1]
    sizes = [int(size) for size in sys.argv[2:]]
    os.makedirs(directory, exist_ok=True)
    tokens = token_values()
    token_file(os.path.join(directory, "tokens.xml"), tokens)
    text_workloads(directory, sizes, tokens)
    block_workloads(directory)
    for tree in TREES:
        tree_workload(directory, tokens, tree)


if __name__ == "__main__":
    main()
