"""C++ text as tokens: what a mutation may touch, with its place in the file.

Comments, string and character literals and preprocessor lines are read over and never become
tokens of their own kind that a mutation could change: a literal is one opaque token, and a
preprocessor line (with its continuations) and a comment are no token at all. Each token keeps its
byte offsets into the text, so a mutation is a replacement of a range of the original text.
"""

import re
from typing import Dict, List, Optional, Tuple

IDENT, NUMBER, STRING, PUNCT = "ident", "number", "string", "punct"

# Longest first, so that "<<=" is one token and not "<" "<=".
_PUNCTUATORS = sorted(
    """>>= <<= <=> ->* ... :: -> ++ -- << >> <= >= == != && || += -= *= /= %= &= |= ^= .* ## #
    { } [ ] ( ) ; : ? , . + - * / % ^ & | ~ ! = < >""".split(),
    key=len,
    reverse=True,
)
_PUNCT_RE = re.compile("|".join(re.escape(p) for p in _PUNCTUATORS))
_IDENT_RE = re.compile(r"[A-Za-z_]\w*")
# A preprocessing number: digits, letters, dots, digit separators and signed exponents.
_NUMBER_RE = re.compile(r"\.?\d(?:[eEpP][+-]|['\w.])*")
_SPACE_RE = re.compile(r"[ \t\r\n\f\v]+")
# Encoding prefixes that may stand before a string or character literal.
_LITERAL_PREFIXES = ("u8", "u", "U", "L")


class Token:
    __slots__ = ("kind", "text", "start", "end", "line")

    def __init__(self, kind: str, text: str, start: int, end: int, line: int) -> None:
        self.kind, self.text, self.start, self.end, self.line = kind, text, start, end, line

    def __repr__(self) -> str:
        return f"Token({self.kind}, {self.text!r}, line {self.line})"


class TokenizeError(ValueError):
    pass


def _skip_literal(text: str, i: int, quote: str) -> int:
    """Index just past the literal whose opening quote is at i."""
    j = i + 1
    while j < len(text):
        c = text[j]
        if c == "\\":
            j += 2
            continue
        if c == quote:
            return j + 1
        if c == "\n":
            break
        j += 1
    raise TokenizeError(f"unterminated literal at offset {i}")


def _skip_raw_string(text: str, i: int) -> int:
    """Index just past the raw string R"delim( ... )delim" whose quote is at i."""
    open_paren = text.index("(", i)
    delimiter = text[i + 1 : open_paren]
    close = text.index(")" + delimiter + '"', open_paren)
    return close + len(delimiter) + 2


def tokenize(text: str, directives: Optional[List[Tuple[int, int, int]]] = None) -> List[Token]:
    """The tokens of a C++ text, comments and preprocessor lines left out. When `directives` is a
    list, the (start, end, line) of every preprocessor line is added to it."""
    tokens: List[Token] = []
    i, line, at_line_start = 0, 1, True
    n = len(text)
    while i < n:
        m = _SPACE_RE.match(text, i)
        if m:
            newlines = m.group().count("\n")
            if newlines:
                at_line_start = True
            line += newlines
            i = m.end()
            continue
        c = text[i]
        if c == "/" and text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
            continue
        if c == "/" and text.startswith("/*", i):
            end = text.find("*/", i + 2)
            if end < 0:
                raise TokenizeError(f"unterminated comment at line {line}")
            line += text.count("\n", i, end)
            i = end + 2
            continue
        if c == "#" and at_line_start:
            # A directive runs to the end of the line, continued by backslash-newlines; a comment
            # inside it may run further.
            j, first_line = i, line
            while j < n and text[j] != "\n":
                if text.startswith("/*", j):
                    close = text.find("*/", j + 2)
                    line += text.count("\n", j, close)
                    j = close + 2
                    continue
                if text.startswith("//", j):
                    end = text.find("\n", j)
                    j = n if end < 0 else end
                    break
                if text[j] == "\\" and text.startswith("\n", j + 1):
                    line += 1
                    j += 2
                    continue
                j += 1
            if directives is not None:
                directives.append((i, j, first_line))
            i = j
            continue
        at_line_start = False
        start = i

        def take(kind: str, end: int) -> int:
            tokens.append(Token(kind, text[start:end], start, end, line))
            return end

        m = _IDENT_RE.match(text, i)
        if m:
            word = m.group()
            after = m.end()
            quote = text[after] if after < n and text[after] in "\"'" else ""
            raw = quote == '"' and word.endswith("R") and word[:-1] in _LITERAL_PREFIXES + ("",)
            if raw or (quote and word in _LITERAL_PREFIXES):
                i = take(STRING, _skip_raw_string(text, after) if raw else _skip_literal(text, after, quote))
                line += text.count("\n", start, i)
            else:
                i = take(IDENT, after)
            continue
        m = _NUMBER_RE.match(text, i) or _PUNCT_RE.match(text, i)
        if m:
            i = take(NUMBER if m.re is _NUMBER_RE else PUNCT, m.end())
            continue
        if c in "\"'":
            i = take(STRING, _skip_literal(text, i, c))
            continue
        if c == "\\":  # a stray line continuation outside a directive
            i += 1
            continue
        raise TokenizeError(f"unexpected character {c!r} at line {line}")
    return tokens


_OPENERS = {"(": ")", "[": "]", "{": "}"}
_CLOSERS = {v: k for k, v in _OPENERS.items()}


def match_brackets(tokens: List[Token]) -> Dict[int, int]:
    """For each bracket token's index, the index of its partner (both ways)."""
    partner: Dict[int, int] = {}
    stack: List[int] = []
    for index, token in enumerate(tokens):
        if token.kind != PUNCT:
            continue
        if token.text in _OPENERS:
            stack.append(index)
        elif token.text in _CLOSERS:
            if not stack or tokens[stack[-1]].text != _CLOSERS[token.text]:
                raise TokenizeError(f"unbalanced {token.text!r} at line {token.line}")
            opener = stack.pop()
            partner[opener] = index
            partner[index] = opener
    if stack:
        raise TokenizeError(f"unclosed {tokens[stack[-1]].text!r} at line {tokens[stack[-1]].line}")
    return partner
