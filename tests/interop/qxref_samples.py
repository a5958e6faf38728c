"""Sample databases written by `qxref.py write-samples`.

They are chosen to reach every branch of the format: all integer tag widths,
long and non-ASCII texts (tags 12 and 20), null and non-null times, subtests
of both kinds, an association with a packed second count, an answer log with
the pair separator byte, and an empty database.
"""

import json
import os
import struct

from qxref import (Table, TestHeader, answer_fields, dump_results, dump_test,
                   result_fields, test_fields, write_results_file, write_test_file)


# ---------------------------------------------------------------------------
# Samples
# ---------------------------------------------------------------------------

def _record(fields, **values):
    index = {f.name: i for i, f in enumerate(fields)}
    row = [None] * len(fields)
    for name, v in values.items():
        row[index[name]] = v
    return row


def _rtf(text):
    return (b'{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\r\n'
            b'\\viewkind4\\uc1\\pard\\lang1036\\f0\\fs20 ' + text + b'\\par\r\n}\r\n\0')


def _sizes(i, left, top, width, height):
    return {'F%dSizeL' % i: left, 'F%dSizeT' % i: top,
            'F%dSizeW' % i: width, 'F%dSizeH' % i: height}


def sample_test(cp):
    fields = test_fields()
    day = 86400.0
    long_question = _rtf(b'Placez les villes suivantes sur la carte: ' +
                         b'Paris, Lyon, Marseille, Toulouse, Nice, Nantes, Strasbourg, '
                         b'Montpellier, Bordeaux, Lille, Rennes, Reims, \\\'c9vreux '
                         b'(deux r\\\'e9ponses justes).')
    assert len(long_question) > 255
    ole = b'BDOC' + struct.pack('<iI', 1, 256) + bytes(range(256))

    q1 = dict(F0=_rtf(b'Quelle est la capitale de la France?'),
              F1=_rtf(b'Paris'), F2=_rtf(b'Lyon'), F3=_rtf(b'Marseille'),
              Points=1, ACount=3, QType=0, QSubTest=0, QShuffleA=True,
              QTime=90 / day, SetCnfrm=100, F1Perc=100, F2Perc=50, F3Perc=0,
              F0Type=True, F1Type=True, F2Type=True, F3Type=True)
    q1.update(_sizes(0, 2000, 1500, 96000, 20000))
    q1.update(_sizes(1, -5, 25000, 45000, 8000))

    q2 = dict(F0=long_question, F1=_rtf(b'Paris'), F2=_rtf(b'Lille'), F3=_rtf(b'Nice'),
              Points=200, ACount=3, QType=1, QSubTest=1, QShuffleA=False, QTime=None,
              SetCnfrm=50, F1Set=1, F2Set=3, F3Set=0, F0Type=True, F1Type=True,
              F2Type=True, F3Type=True, F3RunVerb=-5)
    q2.update(_sizes(0, 0, 0, 100000, 70000))

    q3 = dict(F0=ole, F0RunVerb=1, F0Type=False,
              F1=_rtf(b'Rh\\\'f4ne'), F2=_rtf(b'Loire'), F3=_rtf(b'Seine'),
              F11=_rtf(b'Lyon'), F12=_rtf(b'Nantes'), F13=_rtf(b'Paris'),
              F1Type=True, F2Type=True, F3Type=True, F11Type=True, F12Type=True,
              F13Type=True, Points=3, ACount=3 | (3 << 16), QType=3, QSubTest=0,
              QShuffleA=True, QTime=0.0, SetCnfrm=67,
              F1Set=1, F2Set=11, F3Set=2, F4Set=12, F5Set=3, F6Set=13, F7Set=0)
    q3.update(_sizes(0, 70000, -32768, 32767, 128))

    table = Table(fields, [(0, _record(fields, **q1)), (1, _record(fields, **q2)),
                           (2, _record(fields, **q3))])
    header = TestHeader(subject=cp.encode('Géographie – Ümlaut'), test_time=20 / 1440,
                        shuffle=True, question_timing=True, bounds=(40, 55, 70, 85),
                        reversed_scale=True, subtest_mode=2,
                        subtests=[(True, cp.encode('Villes — 1ère partie'), 2),
                                  (False, cp.encode('Réservé'), 0)])
    return header, table


def sample_empty(cp):
    return TestHeader(subject=cp.encode('Leer')), Table(test_fields())


def sample_results(cp):
    fields = result_fields()
    day = 86400.0
    log1 = Table(answer_fields(), [
        (2, [1, 1, 35 / day, cp.encode('1'), 100, 0, cp.encode('Villes — 1ère partie')]),
        (2, [3, 2, 95 / day, cp.encode('1—11,2—13,3—12'), 33, 3,
             cp.encode('Villes — 1ère partie')]),
        (2, [2, 3, 180 / day, cp.encode('1+3'), 0, 1, cp.encode('Réservé')]),
    ])
    log2 = Table(answer_fields())
    rec1 = _record(fields, TestDate=45291.0, LastName=cp.encode('Müller'),
                   FirstName=cp.encode('José'), MiddleName=cp.encode('Ærøskøbing'),
                   Address=cp.encode('Straße 5, Köln'), EduEstablishment=cp.encode('Lycée'),
                   Teacher=cp.encode('Mme Dupré'), UserField1=cp.encode('Groupe Ä'),
                   MaxPoints=204, PointsEarned=70000, QuestionsNum=3, RightAnswers=1,
                   Mark=-5, TestSubject=cp.encode('Géographie – Ümlaut'), TestData=log1)
    rec2 = _record(fields, TestDate=45300.0, LastName=cp.encode('Núñez'),
                   FirstName=cp.encode('Zoë'), MaxPoints=1, PointsEarned=0,
                   QuestionsNum=1, RightAnswers=0, Mark=5,
                   TestSubject=cp.encode('Géographie – Ümlaut'), TestData=log2)
    return Table(fields, [(2, rec1), (0, rec2)])


SAMPLES = [
    # file, kind, password
    ('sample_test.qxa', 'test', 'secret'),
    ('sample_empty.qxa', 'test', ''),
    ('sample_results.qxr', 'results', 'r'),
]


def write_samples(directory, cp):
    os.makedirs(directory, exist_ok=True)
    manifest = []
    for name, kind, password in SAMPLES:
        if name == 'sample_results.qxr':
            table = sample_results(cp)
            data = write_results_file(table, password, cp)
            expected = dump_results(table, cp)
        else:
            header, table = (sample_test if name == 'sample_test.qxa' else sample_empty)(cp)
            data = write_test_file(header, table, password, cp)
            expected = dump_test(header, table, cp)
        with open(os.path.join(directory, name), 'wb') as fh:
            fh.write(data)
        expected_name = name.rsplit('.', 1)[0] + '.expected.json'
        with open(os.path.join(directory, expected_name), 'w', encoding='utf-8') as fh:
            json.dump(expected, fh, ensure_ascii=False, indent=1)
            fh.write('\n')
        manifest.append({'file': name, 'kind': kind, 'password': password,
                         'expected': expected_name, 'codePage': cp.number})
    with open(os.path.join(directory, 'samples.json'), 'w', encoding='utf-8') as fh:
        json.dump(manifest, fh, indent=1)
        fh.write('\n')
    return manifest
