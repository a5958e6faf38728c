"""Built-in checks of qxref, run by `qxref.py selftest`.

Each check targets a place where a plausible mistake would still let the
reader and writer agree with each other (byte order, tag boundaries, padding,
rounding), which a plain write/read round trip cannot catch.
"""

import random
import struct
import traceback

import qxref as q
import qxref_samples


def _expect_error(exc_type, fn, message=None):
    try:
        fn()
    except exc_type as e:
        if message is not None and message not in str(e):
            raise AssertionError('expected message %r, got %r' % (message, str(e)))
        return
    raise AssertionError('expected %s' % exc_type.__name__)


# Published Blowfish ECB vectors (Eric Young). They use big-endian block
# halves; the container uses little-endian ones, so each 4-byte group is
# reversed before and after the block cipher.
BLOWFISH_VECTORS = [
    ('0000000000000000', '0000000000000000', '4EF997456198DD78'),
    ('FFFFFFFFFFFFFFFF', 'FFFFFFFFFFFFFFFF', '51866FD5B85ECB8A'),
    ('3000000000000000', '1000000000000001', '7D856F9A613063F2'),
    ('0123456789ABCDEF', '1111111111111111', '61F9C3802281B096'),
    ('FEDCBA9876543210', '0123456789ABCDEF', '0ACEAB0FC6A0A28D'),
    ('F0', 'FEDCBA9876543210', 'F9AD597C49DB005E'),
    ('F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677', 'FEDCBA9876543210',
     '05044B62FA52D080'),
]


def _swap_halves(block):
    return block[3::-1] + block[7:3:-1]


def check_blowfish_vectors():
    for key, plain, cipher in BLOWFISH_VECTORS:
        bf = q.Blowfish(bytes.fromhex(key))
        block = _swap_halves(bytes.fromhex(plain))
        enc = bf.cbc_encrypt(block, (0, 0))   # one block from a zero IV is plain ECB
        assert _swap_halves(enc).hex().upper() == cipher, (key, _swap_halves(enc).hex())
        assert bf.cbc_decrypt(enc, (0, 0)) == block


def check_tag_encodings():
    cp = q.CodePage(1252)

    def enc(fn, v):
        w = q._Writer(cp)
        getattr(w, fn)(v)
        return bytes(w.out)

    cases = [
        ('integer', 230, '03e600'), ('integer', 200, '03c800'), ('integer', -5, '02fb'),
        ('integer', 127, '027f'), ('integer', -128, '0280'), ('integer', 128, '038000'),
        ('integer', -32768, '030080'), ('integer', 32768, '0400800000'),
        ('integer', 70000, '0470110100'), ('boolean', True, '09'), ('boolean', False, '08'),
        ('float', 1.0, '05' + '0000000000000080ff3f'),
        ('float', -2.5, '05' + '00000000000000a000c0'),
        ('text', b'', '0600'), ('text', b'\x80', '1403000000e282ac'),
    ]
    for fn, v, hexed in cases:
        assert enc(fn, v).hex() == hexed, (fn, v, enc(fn, v).hex())
    assert enc('text', b'a' * 255)[:2] == b'\x06\xff'
    assert enc('text', b'a' * 256)[:5] == b'\x0c\x00\x01\x00\x00'


def check_extended_floats():
    # 0.1 as the FPU stores it: the 64-bit mantissa must round to nearest.
    assert q.extended_to_double(bytes.fromhex('cdccccccccccccccfb3f')) == 0.1
    for v in (0.0, 1 / 3, 90 / 86400, 45291.0, -1e300, 5e-324, 2.2250738585072014e-308):
        assert q.extended_to_double(q.double_to_extended(v)) == v, v
    assert str(q.extended_to_double(q.double_to_extended(-0.0))) == '-0.0'


def check_code_pages_round_trip_all_bytes():
    every_byte = bytes(range(256))
    for number in range(1250, 1259):
        cp = q.CodePage(number)
        w = q._Writer(cp)
        w.text(every_byte)
        r = q._Reader(bytes(w.out), cp)
        assert r.text() == every_byte, number
    assert q.CodePage(1252).decode(b'\x81\x97') == '\x81\u2014'
    _expect_error(q.QxError, lambda: q.CodePage(1252).encode('\u0416'))


def check_container_lengths_and_padding():
    key = b'k'
    empty = q.encipher(b'', key)
    assert len(empty) == 16 + 8
    assert q.Blowfish(key).cbc_decrypt(empty[16:], struct.unpack_from('<II', empty, 8)) \
        == bytes(range(1, 9))
    assert q.decipher(empty, key) == b''
    assert len(q.encipher(b'x' * 65528, key)) == 16 + 65536
    # 65529 bytes: a full 65528-byte chunk plus one byte and seven padding bytes.
    assert len(q.encipher(b'x' * 65529, key)) == 16 + 65536
    assert len(q.encipher(b'x' * 65536, key)) == 16 + 65536 + 8


def check_container_round_trips():
    rng = random.Random(7)
    for n in (1, 7, 8, 249, 255, 256, 257, 1000):
        plain = bytes(rng.getrandbits(8) for _ in range(n))
        for key in (b'', b'secret'):
            a, b = q.encipher(plain, key), q.encipher(plain, key)
            assert a != b, 'initial vector must change'
            assert q.decipher(a, key) == plain and q.decipher(b, key) == plain, (n, key)
            _expect_error(q.WrongPassword, lambda: q.decipher(a, b'other'))
    # A file without password still needs the empty keyword.
    _expect_error(q.WrongPassword, lambda: q.decipher(q.encipher(b'y' * 300, b''), b'x'))


def check_container_check_value():
    plain = bytes(range(256)) * 2
    data = q.encipher(plain, b'pw')
    assert struct.unpack_from('<I', data, 4)[0] == q.crc32(plain[:256])
    short = q.encipher(b'abc', b'pw')
    assert struct.unpack_from('<I', short, 4)[0] == q.crc32(b'abc')


def check_container_modes_1_and_0():
    plain = b'payload after a name block' * 20
    data = q.encipher(plain, b'pw', name=b'C:\\Tests\\Geo.qxa', values=(5, 6))
    assert data[3] == 1
    assert q.decipher(data, b'pw') == plain
    _expect_error(q.WrongPassword, lambda: q.decipher(data, b'px'))

    # Legacy layout: block at 4..267, raw CRC at 268, IV at 272, data at 280.
    bf = q.Blowfish(b'pw')
    iv = (0x01020304, 0xA0B0C0D0)
    block = b'old name\0'.ljust(256, b'\x55') + struct.pack('<II', 1, 2)
    legacy = (b'QXA\0' + bf.cbc_encrypt(block, iv) +
              struct.pack('<III', q.crc32_raw(block), *iv) + bf.cbc_encrypt(q.pad(plain), iv))
    assert q.decipher(legacy, b'pw') == plain
    _expect_error(q.WrongPassword, lambda: q.decipher(legacy, b''))


def check_damaged_containers():
    data = q.encipher(b'z' * 400, b'pw')
    _expect_error(q.DamagedFile, lambda: q.decipher(b'QXB' + data[3:], b'pw'), 'magic')
    _expect_error(q.DamagedFile, lambda: q.decipher(data[:3] + b'\x07' + data[4:], b'pw'),
                  'mode')
    _expect_error(q.DamagedFile, lambda: q.decipher(data[:-3], b'pw'), 'multiple of 8')


def _stream(*parts):
    return b''.join(bytes.fromhex(p) if isinstance(p, str) else p for p in parts)


def check_table_stream_errors():
    cp = q.CodePage(1252)
    _expect_error(q.StreamFormatError,
                  lambda: q.read_table_stream(b'TPF1\x03\xe6\x00', cp), 'Invalid stream format')
    bad_type = _stream(b'TPF0', '03e600', '01', '0601', b'A', '0603', b'Foo', '0200',
                       '0601', b'A', '0600', '020a', '08', '08', '00', '0100', '0100')
    _expect_error(q.StreamFormatError, lambda: q.read_table_stream(bad_type, cp),
                  'Unknown field type (Foo)')
    int_as_text = _stream(b'TPF0', '03e600', '01', '0601', b'A', '0607', b'Integer', '0200',
                          '0601', b'A', '0600', '020a', '08', '08', '00', '0100',
                          '01', '01', '0200', '0600', '00', '00')
    _expect_error(q.StreamFormatError, lambda: q.read_table_stream(int_as_text, cp),
                  'integer expected')


def check_table_stream_variants():
    cp = q.CodePage(1252)
    # Version below 230: records are bare runs of values; no definitions
    # stored, so the caller's fields apply.
    fields = [q.Field('N', 'Integer'), q.Field('S', 'String', 20), q.Field('T', 'Time')]
    old = _stream(b'TPF0', '03c800', '0100', '0100',
                  '01', '0207', '0602', b'ab', '05' + '0000000000000080ff3f',
                  '030001', '0600', '0400000000', '00')
    t = q.read_table_stream(old, cp, fields)
    assert t.version == 200
    assert t.records == [(0, [7, b'ab', 1.0]), (0, [256, b'', None])], t.records
    # A float field accepts integer tags, including the 64-bit one.
    t = q.read_table_stream(_stream(b'TPF0', '03e600', '0100', '0100',
                                    '01', '01', '0200', '13' + '0001000000000000', '00',
                                    '00'), cp, [q.Field('F', 'Float')])
    assert t.records == [(0, [256.0])]
    # An extra stored field (as the Converter writes) reads by name as usual.
    fields = q.test_fields()
    fields.insert(24, q.Field('AACount', 'Integer'))
    stream = q.write_table_stream(q.Table(fields, [(1, [None] * 196)]), cp)
    t = q.read_table_stream(stream, cp, q.test_fields())
    assert [f.name for f in t.fields][23:26] == ['ACount', 'AACount', 'QType']
    assert t.records[0][0] == 1 and len(t.records[0][1]) == 196


def check_size_mismatch():
    cp = q.CodePage(1252)
    stream = q.write_table_stream(q.Table(q.result_fields()), cp)
    payload = struct.pack('<q', len(stream) + 5) + q.zlib.compress(stream, 1)
    _expect_error(q.DamagedFile, lambda: q.inflate_table(payload, 0),
                  'Decompression Error. Size Mismatch (%d of %d).'
                  % (len(stream), len(stream) + 5))


def check_samples_round_trip():
    import tempfile, os, json
    cp = q.CodePage(1252)
    with tempfile.TemporaryDirectory() as d:
        for entry in qxref_samples.write_samples(d, cp):
            with open(os.path.join(d, entry['file']), 'rb') as fh:
                data = fh.read()
            with open(os.path.join(d, entry['expected']), encoding='utf-8') as fh:
                expected = json.load(fh)
            got = json.loads(json.dumps(q.dump_file(data, entry['kind'], entry['password'], cp)))
            assert got == expected, entry['file']


CHECKS = [
    check_blowfish_vectors,
    check_tag_encodings,
    check_extended_floats,
    check_code_pages_round_trip_all_bytes,
    check_container_lengths_and_padding,
    check_container_round_trips,
    check_container_check_value,
    check_container_modes_1_and_0,
    check_damaged_containers,
    check_table_stream_errors,
    check_table_stream_variants,
    check_size_mismatch,
    check_samples_round_trip,
]


def run():
    failed = 0
    for check in CHECKS:
        name = check.__name__[len('check_'):]
        try:
            check()
            print('ok   %s' % name)
        except Exception:
            failed += 1
            print('FAIL %s\n%s' % (name, traceback.format_exc()))
    print('%d passed, %d failed' % (len(CHECKS) - failed, failed))
    return 1 if failed else 0
