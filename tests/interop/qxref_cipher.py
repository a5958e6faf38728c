"""Cipher layer of Quilvex database files: Blowfish and the "QXA" container.

Part of the independent Python reader/writer (see qxref.py).
"""

import random
import struct
import zlib


class QxError(Exception):
    """Any failure reading or writing a database file."""


class WrongPassword(QxError):
    pass


class WeakKey(QxError):
    pass


class DamagedFile(QxError):
    pass


class StreamFormatError(QxError):
    pass


# ---------------------------------------------------------------------------
# Blowfish
# ---------------------------------------------------------------------------

_MASK32 = 0xFFFFFFFF
_INITIAL = None  # (P[18], S[4][256]) from the hex digits of pi, built on first use


def _pi_fraction_words(count):
    """First `count` 32-bit words of the fractional hex digits of pi (Machin)."""
    bits = count * 32
    prec = bits + 64  # guard bits absorb the truncation of every series term
    one = 1 << prec

    def arctan_inv(x):
        total, term, k, sign, x2 = 0, one // x, 1, 1, x * x
        while term:
            total += sign * (term // k)
            term //= x2
            k += 2
            sign = -sign
        return total

    pi = 16 * arctan_inv(5) - 4 * arctan_inv(239)
    frac = (pi - (3 << prec)) >> 64
    return [(frac >> (bits - 32 * (i + 1))) & _MASK32 for i in range(count)]


def _initial_tables():
    global _INITIAL
    if _INITIAL is None:
        words = _pi_fraction_words(18 + 4 * 256)
        p = words[:18]
        s = [words[18 + 256 * i:18 + 256 * (i + 1)] for i in range(4)]
        assert p[0] == 0x243F6A88 and s[0][0] == 0xD1310BA6 and s[3][255] == 0x3AC372E6
        _INITIAL = (p, s)
    return _INITIAL


class Blowfish:
    """16-round Blowfish on (left, right) 32-bit word pairs."""

    MAX_KEY_BYTES = 255  # the key length is kept in one byte

    def __init__(self, key=b''):
        p, s = _initial_tables()
        self.p = list(p)
        self.s = [list(box) for box in s]
        if key:
            self._schedule(key)

    def _schedule(self, key):
        if len(key) > self.MAX_KEY_BYTES:
            raise QxError('password longer than %d bytes' % self.MAX_KEY_BYTES)
        j = 0
        for i in range(18):
            word = 0
            for _ in range(4):
                word = (word << 8) | key[j]
                j = (j + 1) % len(key)
            self.p[i] ^= word
        left = right = 0
        for i in range(0, 18, 2):
            left, right = self.encrypt_block(left, right)
            self.p[i], self.p[i + 1] = left, right
        for box in self.s:
            for i in range(0, 256, 2):
                left, right = self.encrypt_block(left, right)
                box[i], box[i + 1] = left, right
        for box in self.s:
            if len(set(box)) != 256:
                raise WeakKey("Entered password is 'weak'. Please enter another password.")

    def _f(self, x):
        s0, s1, s2, s3 = self.s
        h = (s0[x >> 24] + s1[(x >> 16) & 255]) & _MASK32
        return ((h ^ s2[(x >> 8) & 255]) + s3[x & 255]) & _MASK32

    def encrypt_block(self, left, right):
        p, f = self.p, self._f
        for i in range(16):
            left ^= p[i]
            right ^= f(left)
            left, right = right, left
        left, right = right, left
        return left ^ p[17], right ^ p[16]

    def decrypt_block(self, left, right):
        p, f = self.p, self._f
        for i in range(17, 1, -1):
            left ^= p[i]
            right ^= f(left)
            left, right = right, left
        left, right = right, left
        return left ^ p[0], right ^ p[1]

    def cbc_encrypt(self, data, iv):
        assert len(data) % 8 == 0
        out = bytearray()
        cl, cr = iv
        for off in range(0, len(data), 8):
            pl, pr = struct.unpack_from('<II', data, off)
            cl, cr = self.encrypt_block(pl ^ cl, pr ^ cr)
            out += struct.pack('<II', cl, cr)
        return bytes(out)

    def cbc_decrypt(self, data, iv):
        assert len(data) % 8 == 0
        out = bytearray()
        prev_l, prev_r = iv
        for off in range(0, len(data), 8):
            cl, cr = struct.unpack_from('<II', data, off)
            pl, pr = self.decrypt_block(cl, cr)
            out += struct.pack('<II', pl ^ prev_l, pr ^ prev_r)
            prev_l, prev_r = cl, cr
        return bytes(out)


# ---------------------------------------------------------------------------
# Cipher container
# ---------------------------------------------------------------------------

MAGIC = b'QXA'
HEADER_SIZE = 16
NAME_BLOCK_SIZE = 264      # 256-byte name area + two 32-bit values
CHECK_SPAN = 256           # plain bytes covered by the mode 2 check value
LEGACY_DATA_OFFSET = 280   # mode 0 and mode 1 ciphertext start


def pad(data):
    n = 8 - len(data) % 8
    return data + bytes(range(1, n + 1))


def crc32(data):
    return zlib.crc32(data) & _MASK32


def crc32_raw(data):
    """CRC-32 register with initial value 0 and no final inversion (mode 0)."""
    return zlib.crc32(data, _MASK32) ^ _MASK32


def _random_iv(rng):
    return tuple((rng.randrange(65536) << 16) | rng.randrange(65536) for _ in range(2))


def encipher(plain, key=b'', name=None, values=(0, 0), rng=None):
    """Build a container: mode 2, or mode 1 when a name block is given."""
    rng = rng or random.SystemRandom()
    cipher = Blowfish(key)
    iv = _random_iv(rng)
    if name is None:
        header = MAGIC + bytes([2]) + struct.pack('<III', crc32(plain[:CHECK_SPAN]), *iv)
        return header + cipher.cbc_encrypt(pad(plain), iv)
    if len(name) > 255:
        raise QxError('name longer than 255 bytes')
    area = bytearray(rng.getrandbits(8) for _ in range(256))
    area[:len(name) + 1] = name + b'\0'
    block = bytes(area) + struct.pack('<II', *values)
    header = MAGIC + bytes([1]) + struct.pack('<III', crc32(block[:256]), *iv)
    return header + cipher.cbc_encrypt(block, iv) + cipher.cbc_encrypt(pad(plain), iv)


def _check_mode2(cipher, body, iv, check):
    if len(body) > CHECK_SPAN:
        plain_head = cipher.cbc_decrypt(body[:CHECK_SPAN], iv)
        return crc32(plain_head) == check
    # A plain stream shorter than the check span: the ciphertext ends inside
    # the span, so strip the padding and compare with what the writer covered.
    if not body or len(body) % 8:
        return False
    plain = cipher.cbc_decrypt(body, iv)
    n = plain[-1]
    if not 1 <= n <= 8:
        return False
    return crc32(plain[:-n]) == check


def decipher(data, key=b''):
    """Return the plain stream of a container, or raise."""
    if len(data) < HEADER_SIZE or data[:3] != MAGIC:
        raise DamagedFile('not a Quilvex database (bad magic)')
    mode = data[3]
    cipher = Blowfish(key)
    if mode == 2:
        check, ivl, ivr = struct.unpack_from('<III', data, 4)
        iv = (ivl, ivr)
        body = data[HEADER_SIZE:]
        if not _check_mode2(cipher, body, iv, check):
            raise WrongPassword('wrong password (key check failed)')
    elif mode == 1:
        if len(data) < LEGACY_DATA_OFFSET:
            raise DamagedFile('container truncated in the name block')
        check, ivl, ivr = struct.unpack_from('<III', data, 4)
        iv = (ivl, ivr)
        block = cipher.cbc_decrypt(data[HEADER_SIZE:LEGACY_DATA_OFFSET], iv)
        if crc32(block[:256]) != check:
            raise WrongPassword('wrong password (key check failed)')
        body = data[LEGACY_DATA_OFFSET:]
    elif mode == 0:
        if len(data) < LEGACY_DATA_OFFSET:
            raise DamagedFile('container truncated in the name block')
        check, ivl, ivr = struct.unpack_from('<III', data, 268)
        iv = (ivl, ivr)
        block = cipher.cbc_decrypt(data[4:268], iv)
        if crc32_raw(block) != check:
            raise WrongPassword('wrong password (key check failed)')
        body = data[LEGACY_DATA_OFFSET:]
    else:
        raise DamagedFile('unknown container mode %d' % mode)

    if not body or len(body) % 8:
        raise DamagedFile('ciphertext length %d is not a positive multiple of 8' % len(body))
    plain = cipher.cbc_decrypt(body, iv)
    n = plain[-1]
    if not 1 <= n <= 8:
        raise DamagedFile('bad padding count %d' % n)
    return plain[:-n]
