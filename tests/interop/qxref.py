#!/usr/bin/env python3
"""Independent reader and writer for Quilvex database files (.qxa, .qxr).

Written separately from the C++ core so that each implementation can check the
other. Standard library only. The cipher layer is in qxref_cipher.py, the
sample databases in qxref_samples.py, the built-in checks in qxref_selftest.py.

Layers of a file, outside in:
  cipher container  "QXA" header + Blowfish-CBC (little-endian block halves)
  plain payload     [test header] + U (int64) + zlib stream (level 1)
  table stream      "TPF0", version, field definitions, index definitions, records

CLI:
  qxref.py dump FILE --kind test|results [--password P] [--code-page N]
  qxref.py write-samples DIR [--code-page N]
  qxref.py selftest
"""

import argparse
import base64
import json
import math
import os
import struct
import sys
import zlib
from fractions import Fraction

from qxref_cipher import (  # noqa: F401  (re-exported for callers)
    Blowfish, DamagedFile, QxError, StreamFormatError, WeakKey, WrongPassword,
    crc32, crc32_raw, decipher, encipher, pad)


# ---------------------------------------------------------------------------
# Code pages
# ---------------------------------------------------------------------------

class CodePage:
    """Single-byte code page that maps all 256 byte values one to one.

    A byte the code page leaves undefined maps to U+00xx of the same number
    (a C1 control for 0x80..0x9F), so blob bytes survive a trip through
    Unicode (tag 20) unchanged.
    """

    def __init__(self, number=1252):
        self.number = number
        to_char = []
        for b in range(256):
            try:
                ch = bytes([b]).decode('cp%d' % number)
            except UnicodeDecodeError:
                ch = chr(b)
            except LookupError:
                raise QxError('unsupported code page %d' % number)
            to_char.append(ch)
        self._decode = ''.join(to_char)
        self._encode = {ch: b for b, ch in enumerate(to_char)}
        if len(self._encode) != 256:
            raise QxError('code page %d does not map bytes one to one' % number)

    def decode(self, data):
        return ''.join(self._decode[b] for b in data)

    def encode(self, text):
        try:
            return bytes(self._encode[ch] for ch in text)
        except KeyError as e:
            raise QxError('character %r has no byte in code page %d'
                          % (e.args[0], self.number))


# ---------------------------------------------------------------------------
# 80-bit extended floats
# ---------------------------------------------------------------------------

def double_to_extended(value):
    sign = 0x8000 if math.copysign(1.0, value) < 0 else 0
    if math.isnan(value):
        return struct.pack('<QH', 0xC000000000000000, 0x7FFF | sign)
    if math.isinf(value):
        return struct.pack('<QH', 1 << 63, 0x7FFF | sign)
    if value == 0:
        return struct.pack('<QH', 0, sign)
    m, e = math.frexp(abs(value))        # abs(value) = m * 2**e, 0.5 <= m < 1
    mantissa = int(m * (1 << 64))         # exact: m has at most 53 bits
    return struct.pack('<QH', mantissa, (e - 1 + 16383) | sign)


def extended_to_double(data):
    mantissa, se = struct.unpack('<QH', data)
    negative = bool(se & 0x8000)
    exponent = se & 0x7FFF
    if exponent == 0x7FFF:
        if mantissa & ((1 << 63) - 1):
            return float('nan')
        return float('-inf') if negative else float('inf')
    if mantissa == 0:
        return -0.0 if negative else 0.0
    shift = max(exponent, 1) - 16383 - 63
    try:
        value = float(Fraction(mantissa) * (Fraction(2) ** shift))
    except OverflowError:
        value = float('inf')
    return -value if negative else value


# ---------------------------------------------------------------------------
# Table stream
# ---------------------------------------------------------------------------

TAG_END, TAG_LIST = 0, 1
TAG_INT8, TAG_INT16, TAG_INT32, TAG_EXTENDED = 2, 3, 4, 5
TAG_STRING, TAG_FALSE, TAG_TRUE, TAG_LSTRING = 6, 8, 9, 12
TAG_WSTRING, TAG_INT64, TAG_UTF8STRING = 18, 19, 20

SIGNATURE = b'TPF0'
TABLE_VERSION = 230

TYPE_NAMES = [
    'Unknown', 'String', 'SmallInt', 'Integer', 'Word', 'Boolean', 'Float', 'Currency',
    'BCD', 'Date', 'Time', 'DateTime', 'Bytes', 'VarBytes', 'AutoInc', 'Blob', 'Memo',
    'Graphic', 'FmtMemo', 'ParadoxOle', 'dBaseOle', 'TypedBinary', 'Cursor', 'FixedChar',
    'WideString', 'LargeInt', 'ADT', 'Array', 'Reference', 'DataSet', 'HugeBlob', 'HugeClob',
    'Variant', 'Interface', 'Dispatch', 'Guid', 'SQLTimeStamp', 'FMTBcdField',
]
INTEGER_TYPES = {'SmallInt', 'Integer', 'Word', 'AutoInc'}
FLOAT_TYPES = {'Float', 'Currency', 'BCD', 'LargeInt'}
DATE_TYPES = {'Date', 'Time', 'DateTime'}
STRING_TYPES = {'String', 'FixedChar', 'WideString'}
# A field of type "Unknown" cannot be created; every other listed name can.
LOADABLE_TYPES = set(TYPE_NAMES) - {'Unknown'}


class Field:
    __slots__ = ('name', 'type', 'size', 'display_name', 'edit_mask',
                 'display_width', 'required', 'read_only')

    def __init__(self, name, type, size=0, display_name=None, edit_mask='',
                 display_width=None, required=False, read_only=False):
        self.name = name
        self.type = type
        self.size = size
        self.display_name = name if display_name is None else display_name
        self.edit_mask = edit_mask
        if display_width is None:
            display_width = size if type == 'String' else 5 if type == 'Boolean' else 10
        self.display_width = display_width
        self.required = required
        self.read_only = read_only


class Table:
    """Field list plus records; a record is (status, [value per field]).

    Values: int for integer fields, bool, float (None for a null date/time),
    bytes for texts and blobs (b'' or None for null). A value may also be a
    nested Table, written as its table stream (the answer log of a result).
    """

    def __init__(self, fields, records=None, version=TABLE_VERSION):
        self.fields = list(fields)
        self.records = list(records or [])
        self.version = version


class _Writer:
    def __init__(self, code_page):
        self.cp = code_page
        self.out = bytearray()

    def tag(self, t):
        self.out.append(t)

    def integer(self, v):
        if -128 <= v <= 127:
            self.out += struct.pack('<Bb', TAG_INT8, v)
        elif -32768 <= v <= 32767:
            self.out += struct.pack('<Bh', TAG_INT16, v)
        elif -(1 << 31) <= v < (1 << 31):
            self.out += struct.pack('<Bi', TAG_INT32, v)
        else:
            raise QxError('integer %d does not fit 32 bits' % v)

    def boolean(self, v):
        self.tag(TAG_TRUE if v else TAG_FALSE)

    def float(self, v):
        self.tag(TAG_EXTENDED)
        self.out += double_to_extended(float(v))

    def text(self, data):
        if isinstance(data, str):
            data = self.cp.encode(data)
        if all(b < 0x80 for b in data):
            if len(data) <= 255:
                self.out += bytes([TAG_STRING, len(data)]) + data
            else:
                self.out += struct.pack('<BI', TAG_LSTRING, len(data)) + data
        else:
            utf8 = self.cp.decode(data).encode('utf-8')
            self.out += struct.pack('<BI', TAG_UTF8STRING, len(utf8)) + utf8


def write_table_stream(table, code_page):
    w = _Writer(code_page)
    w.out += SIGNATURE
    w.integer(table.version)
    w.tag(TAG_LIST)
    for f in table.fields:
        w.text(f.name)
        w.text(f.type)
        w.integer(f.size)
        w.text(f.display_name)
        w.text(f.edit_mask)
        w.integer(f.display_width)
        w.boolean(f.required)
        w.boolean(f.read_only)
    w.tag(TAG_END)
    w.tag(TAG_LIST)   # index definitions: none
    w.tag(TAG_END)
    w.tag(TAG_LIST)
    for status, values in table.records:
        if len(values) != len(table.fields):
            raise QxError('record has %d values for %d fields' % (len(values), len(table.fields)))
        w.tag(TAG_LIST)
        w.integer(status)
        for f, v in zip(table.fields, values):
            _write_value(w, f, v, code_page)
        w.tag(TAG_END)
    w.tag(TAG_END)
    return bytes(w.out)


def _write_value(w, field, v, code_page):
    t = field.type
    if t in INTEGER_TYPES:
        w.integer(v or 0)
    elif t == 'Boolean':
        w.boolean(bool(v))
    elif t in FLOAT_TYPES or t in DATE_TYPES:
        w.float(v or 0.0)
    else:
        if isinstance(v, Table):
            v = write_table_stream(v, code_page)
        v = v or b''
        if t == 'String' and field.size and len(v) > field.size:
            v = v[:field.size]
        w.text(v)


class _Reader:
    def __init__(self, data, code_page):
        self.data = data
        self.pos = 0
        self.cp = code_page

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise StreamFormatError('table stream ends early at offset %d' % self.pos)
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def tag(self):
        return self.take(1)[0]

    def peek(self):
        if self.pos >= len(self.data):
            raise StreamFormatError('table stream ends early at offset %d' % self.pos)
        return self.data[self.pos]

    def expect(self, t, what):
        at = self.pos
        got = self.tag()
        if got != t:
            raise StreamFormatError('expected %s at offset %d, found tag %d' % (what, at, got))

    def _int_payload(self, tag):
        if tag == TAG_INT8:
            return struct.unpack('<b', self.take(1))[0]
        if tag == TAG_INT16:
            return struct.unpack('<h', self.take(2))[0]
        if tag == TAG_INT32:
            return struct.unpack('<i', self.take(4))[0]
        return None

    def integer(self):
        at = self.pos
        tag = self.tag()
        v = self._int_payload(tag)
        if v is None:
            raise StreamFormatError('integer expected at offset %d, found tag %d' % (at, tag))
        return v

    def float(self):
        at = self.pos
        tag = self.tag()
        if tag == TAG_EXTENDED:
            return extended_to_double(self.take(10))
        if tag == TAG_INT64:
            return float(struct.unpack('<q', self.take(8))[0])
        v = self._int_payload(tag)
        if v is None:
            raise StreamFormatError('float expected at offset %d, found tag %d' % (at, tag))
        return float(v)

    def boolean(self):
        # Only the tag byte is consumed: anything but "true" reads as false.
        return self.tag() == TAG_TRUE

    def text(self):
        """Raw bytes of a text in the code page."""
        at = self.pos
        tag = self.tag()
        if tag == TAG_STRING:
            return self.take(self.tag())
        if tag == TAG_LSTRING:
            return self.take(struct.unpack('<I', self.take(4))[0])
        if tag == TAG_UTF8STRING:
            raw = self.take(struct.unpack('<I', self.take(4))[0])
            try:
                return self.cp.encode(raw.decode('utf-8'))
            except (UnicodeDecodeError, QxError) as e:
                raise StreamFormatError('bad UTF-8 text at offset %d: %s' % (at, e))
        if tag == TAG_WSTRING:
            count = struct.unpack('<I', self.take(4))[0]
            raw = self.take(2 * count)
            try:
                return self.cp.encode(raw.decode('utf-16-le'))
            except (UnicodeDecodeError, QxError) as e:
                raise StreamFormatError('bad wide text at offset %d: %s' % (at, e))
        raise StreamFormatError('text expected at offset %d, found tag %d' % (at, tag))

    def string(self):
        return self.cp.decode(self.text())

    def skip_value(self):
        at = self.pos
        tag = self.tag()
        if tag == TAG_LIST:
            while self.peek() != TAG_END:
                self.skip_value()
            self.tag()
        elif tag in (TAG_FALSE, TAG_TRUE):
            pass
        elif tag == TAG_EXTENDED:
            self.take(10)
        elif tag == TAG_INT64:
            self.take(8)
        elif self._int_payload(tag) is not None:
            pass
        else:
            self.pos = at
            self.text()


def _read_value(r, field):
    t = field.type
    if t in INTEGER_TYPES:
        return r.integer()
    if t == 'Boolean':
        return r.boolean()
    if t in FLOAT_TYPES:
        return r.float()
    if t in DATE_TYPES:
        v = r.float()
        return None if v == 0.0 else v
    return r.text()


def read_table_stream(data, code_page, default_fields=()):
    """Parse a table stream. Stored field definitions replace default_fields."""
    if data[:4] != SIGNATURE:
        raise StreamFormatError('Invalid stream format')
    r = _Reader(data, code_page)
    r.pos = 4
    version = r.integer()

    fields = []
    r.expect(TAG_LIST, 'field definitions')
    while r.peek() != TAG_END:
        name = r.string()
        type_name = r.string()
        size = r.integer()
        display_name = r.string()
        edit_mask = r.string()
        display_width = r.integer()
        required = r.boolean()
        read_only = r.boolean()
        if type_name not in LOADABLE_TYPES:
            raise StreamFormatError('Unknown field type (%s)' % type_name)
        fields.append(Field(name, type_name, size, display_name, edit_mask,
                            display_width, required, read_only))
    r.tag()
    if not fields:
        fields = list(default_fields)

    r.expect(TAG_LIST, 'index definitions')
    while r.peek() != TAG_END:
        r.skip_value()
    r.tag()

    records = []
    r.expect(TAG_LIST, 'record list')
    while r.peek() != TAG_END:
        if version >= TABLE_VERSION:
            r.expect(TAG_LIST, 'record')
            status = r.integer()
            values = [_read_value(r, f) for f in fields]
            r.expect(TAG_END, 'end of record')
        else:
            # Older streams: plain runs of field values, no status.
            status = 0
            values = [_read_value(r, f) for f in fields]
        records.append((status, values))
    r.tag()
    return Table(fields, records, version)


# ---------------------------------------------------------------------------
# Plain payloads
# ---------------------------------------------------------------------------

def compress_table(stream):
    return struct.pack('<q', len(stream)) + zlib.compress(stream, 1)


def inflate_table(payload, offset):
    if len(payload) < offset + 8:
        raise DamagedFile('payload ends before the table size')
    size = struct.unpack_from('<q', payload, offset)[0]
    if size < 0:
        raise DamagedFile('negative table size %d' % size)
    d = zlib.decompressobj()
    try:
        stream = d.decompress(payload[offset + 8:], size) if size else b''
    except zlib.error as e:
        raise DamagedFile('zlib: %s' % e)
    if len(stream) != size:
        raise DamagedFile('Decompression Error. Size Mismatch (%d of %d).' % (len(stream), size))
    return stream


class TestHeader:
    def __init__(self, subject='', test_time=0.0, total_points=0, shuffle=False,
                 question_timing=False, bounds=(45, 60, 75, 90), reversed_scale=False,
                 subtest_mode=0, subtests=()):
        self.subject = subject            # bytes in the code page
        self.test_time = test_time
        self.total_points = total_points
        self.shuffle = shuffle
        self.question_timing = question_timing
        self.bounds = list(bounds)
        self.reversed_scale = reversed_scale
        self.subtest_mode = subtest_mode
        self.subtests = list(subtests)    # (included, name bytes, count)


def _short_string(data):
    if len(data) > 254:
        raise QxError('name longer than 254 bytes cannot be stored')
    # The leading byte counts itself, then comes the short string's own length.
    return bytes([len(data) + 1, len(data)]) + data


def write_test_payload(header, table, code_page):
    stream = write_table_stream(table, code_page)
    out = bytearray(_short_string(header.subject))
    out += struct.pack('<diBB4BBii', header.test_time, header.total_points,
                       int(header.shuffle), int(header.question_timing), *header.bounds,
                       int(header.reversed_scale), header.subtest_mode, len(header.subtests))
    for included, name, count in header.subtests:
        out += bytes([int(included)]) + _short_string(name) + struct.pack('<i', count)
    out.append(0)  # reserved
    return bytes(out) + compress_table(stream)


class _Cursor:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise DamagedFile('test header ends early at offset %d' % self.pos)
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def unpack(self, fmt):
        return struct.unpack(fmt, self.take(struct.calcsize(fmt)))

    def short_string(self):
        n = self.take(1)[0]
        if n == 0:
            raise DamagedFile('short string without length byte at offset %d' % self.pos)
        raw = self.take(n)
        if raw[0] != n - 1:
            raise DamagedFile('short string length %d disagrees with %d at offset %d'
                              % (raw[0], n - 1, self.pos - n))
        return raw[1:]


def read_test_payload(payload, code_page):
    c = _Cursor(payload)
    h = TestHeader()
    h.subject = c.short_string()
    (h.test_time, h.total_points, shuffle, timing, t1, t2, t3, t4, rev,
     h.subtest_mode, count) = c.unpack('<diBB4BBii')
    h.shuffle, h.question_timing, h.reversed_scale = bool(shuffle), bool(timing), bool(rev)
    h.bounds = [t1, t2, t3, t4]
    if count < 0:
        raise DamagedFile('negative subtest count %d' % count)
    for _ in range(count):
        included = bool(c.take(1)[0])
        name = c.short_string()
        (shown,) = c.unpack('<i')
        h.subtests.append((included, name, shown))
    c.take(1)  # reserved
    stream = inflate_table(payload, c.pos)
    return h, read_table_stream(stream, code_page, test_fields())


# ---------------------------------------------------------------------------
# The system's tables
# ---------------------------------------------------------------------------

def test_fields():
    blob, integer, boolean = 'ParadoxOle', 'Integer', 'Boolean'
    f = [Field('PreQ', blob)]
    f += [Field('F%d' % i, blob) for i in range(21)]
    f += [Field(n, integer) for n in ('Points', 'ACount', 'QType', 'QSubTest')]
    f += [Field('QShuffleA', boolean), Field('QTime', 'Time'), Field('SetCnfrm', integer)]
    f += [Field('F%dSize%s' % (i, side), integer) for i in range(21) for side in 'LTWH']
    f += [Field('F%dSet' % i, integer) for i in range(1, 21)]
    f += [Field('F%dPerc' % i, integer) for i in range(1, 21)]
    f += [Field('F%dRunVerb' % i, integer) for i in range(21)]
    f += [Field('F%dType' % i, boolean) for i in range(21)]
    assert len(f) == 195
    return f


RESULT_LAYOUT = [
    ('TestDate', 'Date', 0), ('LastName', 'String', 256), ('FirstName', 'String', 256),
    ('MiddleName', 'String', 256), ('Address', 'String', 512),
    ('EduEstablishment', 'String', 256), ('Teacher', 'String', 256),
    ('UserField1', 'String', 512), ('UserField2', 'String', 512),
    ('UserField3', 'String', 512), ('UserField4', 'String', 512),
    ('MaxPoints', 'Integer', 0), ('PointsEarned', 'Integer', 0),
    ('QuestionsNum', 'Integer', 0), ('RightAnswers', 'Integer', 0), ('Mark', 'Integer', 0),
    ('TestSubject', 'String', 256), ('TestData', 'Blob', 0),
]

ANSWER_LAYOUT = [
    ('AnswerRealNo', 'Integer', 0), ('AnswerLocalNo', 'Integer', 0),
    ('AnswerTime', 'Time', 0), ('Answer', 'String', 1024),
    ('AnswerCorrectness', 'Integer', 0), ('AnswerType', 'Integer', 0),
    ('AnswerSubtest', 'String', 1024),
]


def result_fields():
    return [Field(n, t, s) for n, t, s in RESULT_LAYOUT]


def answer_fields():
    return [Field(n, t, s) for n, t, s in ANSWER_LAYOUT]


# ---------------------------------------------------------------------------
# Whole files
# ---------------------------------------------------------------------------

def write_test_file(header, table, password, code_page, rng=None):
    # The total is recomputed on every save.
    points = [i for i, f in enumerate(table.fields) if f.name == 'Points']
    header.total_points = sum((v[points[0]] or 0) for _, v in table.records) if points else 0
    return encipher(write_test_payload(header, table, code_page),
                    code_page.encode(password), rng=rng)


def read_test_file(data, password, code_page):
    return read_test_payload(decipher(data, code_page.encode(password)), code_page)


def write_results_file(table, password, code_page, rng=None):
    payload = compress_table(write_table_stream(table, code_page))
    return encipher(payload, code_page.encode(password), rng=rng)


def read_results_file(data, password, code_page):
    payload = decipher(data, code_page.encode(password))
    return read_table_stream(inflate_table(payload, 0), code_page, result_fields())


# ---------------------------------------------------------------------------
# Canonical dump
# ---------------------------------------------------------------------------

def _dump_value(field, v, code_page, nested_fields=None):
    t = field.type
    if t in INTEGER_TYPES:
        return int(v or 0)
    if t == 'Boolean':
        return bool(v)
    if t in FLOAT_TYPES:
        return float(v or 0.0)
    if t in DATE_TYPES:
        return None if not v else float(v)
    if isinstance(v, Table):
        nested = v
        v = write_table_stream(v, code_page)
    else:
        nested = None
    if not v:
        return None
    if t in STRING_TYPES:
        return code_page.decode(v)
    out = {'base64': base64.b64encode(v).decode('ascii')}
    if nested_fields is not None:
        if nested is None:
            nested = read_table_stream(v, code_page, nested_fields)
        out['answers'] = dump_table(nested, code_page)
    return out


def dump_table(table, code_page, nested=None):
    """{"tableVersion", "fields", "records"}; nested maps a blob field name to
    the default fields of the table stream it holds."""
    nested = nested or {}
    return {
        'tableVersion': table.version,
        'fields': [{
            'name': f.name, 'type': f.type, 'size': f.size,
            'displayName': f.display_name, 'editMask': f.edit_mask,
            'displayWidth': f.display_width, 'required': f.required,
            'readOnly': f.read_only,
        } for f in table.fields],
        'records': [{
            'status': status,
            'values': [_dump_value(f, v, code_page, nested.get(f.name))
                       for f, v in zip(table.fields, values)],
        } for status, values in table.records],
    }


def dump_test(header, table, code_page):
    out = {'kind': 'test', 'header': {
        'subject': code_page.decode(header.subject),
        'testTime': float(header.test_time),
        'totalPoints': header.total_points,
        'shuffleQuestions': header.shuffle,
        'questionTiming': header.question_timing,
        'bounds': list(header.bounds),
        'reversedScale': header.reversed_scale,
        'subtestMode': header.subtest_mode,
        'subtests': [{'included': inc, 'name': code_page.decode(name), 'count': count}
                     for inc, name, count in header.subtests],
    }}
    out.update(dump_table(table, code_page))
    return out


def dump_results(table, code_page):
    out = {'kind': 'results'}
    out.update(dump_table(table, code_page, {'TestData': answer_fields()}))
    return out


def dump_file(data, kind, password, code_page):
    if kind == 'test':
        header, table = read_test_file(data, password, code_page)
        return dump_test(header, table, code_page)
    return dump_results(read_results_file(data, password, code_page), code_page)


# ---------------------------------------------------------------------------
# CLI
# ---------------------------------------------------------------------------

def main(argv=None):
    parser = argparse.ArgumentParser(prog='qxref.py', description=__doc__.split('\n')[0])
    sub = parser.add_subparsers(dest='command', required=True)
    p = sub.add_parser('dump', help='print the canonical JSON dump of a database file')
    p.add_argument('file')
    p.add_argument('--kind', choices=('test', 'results'), required=True)
    p.add_argument('--password', default='')
    p.add_argument('--code-page', type=int, default=1252)
    p = sub.add_parser('write-samples', help='write sample files and their expected dumps')
    p.add_argument('directory')
    p.add_argument('--code-page', type=int, default=1252)
    sub.add_parser('selftest', help='run the built-in checks')
    args = parser.parse_args(argv)

    try:
        if args.command == 'selftest':
            import qxref_selftest
            return qxref_selftest.run()
        cp = CodePage(args.code_page)
        if args.command == 'write-samples':
            import qxref_samples
            for entry in qxref_samples.write_samples(args.directory, cp):
                print(os.path.join(args.directory, entry['file']))
            return 0
        with open(args.file, 'rb') as fh:
            data = fh.read()
        result = dump_file(data, args.kind, args.password, cp)
        sys.stdout.reconfigure(encoding='utf-8')
        json.dump(result, sys.stdout, ensure_ascii=False, indent=1)
        sys.stdout.write('\n')
        return 0
    except (QxError, OSError) as e:
        print('qxref: %s' % e, file=sys.stderr)
        return 1


if __name__ == '__main__':
    # Run the importable module so that helper modules share its classes.
    import qxref
    sys.exit(qxref.main())
