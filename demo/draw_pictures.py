#!/usr/bin/env python3
"""Draws the demo test's pictures and writes the rich-text containers that hold them.

  python3 demo/draw_pictures.py

Needs ImageMagick's convert (apt-get install imagemagick). Writes demo/rtf/*.rtf, which
demo_test.json names as {"file": "rtf/..."}; the build reads only those RTF files, so
this script runs only when a picture changes. Each picture is a PNG in the RTF the way
a rich-edit control keeps it: {\\pict\\pngblip ...} with the bytes in hex, shown at one
pixel per pixel (15 twips at 96 dpi).
"""

import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
OUT = HERE / 'rtf'
CONVERT = 'convert'
# No time stamps or other metadata: the same drawing gives the same bytes.
PNG_OPTIONS = ['-strip', '-define', 'png:exclude-chunks=date,time']

RTF_HEAD = ('{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\r\n'
            '\\viewkind4\\uc1')
GREY_BORDER = ['-fill', 'none', '-stroke', '#999999', '-draw', 'rectangle 0,0 89,59']

# A 90 x 60 flag each: (file name, ImageMagick drawing arguments).
FLAGS = {
    'flag_france': ['-size', '90x60', 'xc:white',
                    '-fill', '#0055A4', '-draw', 'rectangle 0,0 29,59',
                    '-fill', '#EF4135', '-draw', 'rectangle 60,0 89,59'] + GREY_BORDER,
    'flag_japan': ['-size', '90x60', 'xc:white',
                   '-fill', '#BC002D', '-draw', 'circle 45,30 45,12'] + GREY_BORDER,
    'flag_sweden': ['-size', '90x60', 'xc:#006AA7',
                    '-fill', '#FECC00', '-draw', 'rectangle 25,0 36,59',
                    '-draw', 'rectangle 0,24 89,35'],
}

# A battery, an open switch and a lamp in one loop of wire.
CIRCUIT = [
    '-size', '260x160', 'xc:white', '-stroke', 'black', '-strokewidth', '3', '-fill', 'none',
    # the wire, with gaps for the switch, the lamp and the battery
    '-draw', 'line 30,40 108,40', '-draw', 'line 152,40 230,40',
    '-draw', 'line 230,40 230,74', '-draw', 'line 230,106 230,140',
    '-draw', 'line 30,140 230,140', '-draw', 'line 30,40 30,84', '-draw', 'line 30,96 30,140',
    # the battery: a long thin plate over a short thick one
    '-draw', 'line 12,84 48,84', '-strokewidth', '7', '-draw', 'line 21,96 39,96',
    '-strokewidth', '3',
    # the lamp: a circle with a cross
    '-draw', 'circle 230,90 230,74', '-draw', 'line 219,79 241,101',
    '-draw', 'line 241,79 219,101',
    # the open switch: its lever lifted off the right contact
    '-draw', 'line 110,40 146,16', '-fill', 'white',
    '-draw', 'circle 110,40 110,35', '-draw', 'circle 150,40 150,35',
    '-stroke', 'none', '-fill', 'black', '-font', 'DejaVu-Sans', '-pointsize', '13',
    '-draw', "text 54,96 'battery'", '-draw', "text 108,64 'switch'",
    '-draw', "text 174,95 'lamp'",
    '-colors', '16',
]


def draw(arguments):
    with tempfile.TemporaryDirectory() as tmp:
        png = Path(tmp) / 'picture.png'
        subprocess.run([CONVERT] + arguments + PNG_OPTIONS + [f'png:{png}'], check=True)
        return png.read_bytes()


def png_size(png):
    # The IHDR chunk follows the 8-byte signature and the chunk's length and type.
    return int.from_bytes(png[16:20], 'big'), int.from_bytes(png[20:24], 'big')


def rtf_picture(png):
    width, height = png_size(png)
    data = png.hex()
    lines = '\r\n'.join(data[i:i + 128] for i in range(0, len(data), 128))
    return (f'{{\\pict\\pngblip\\picw{width}\\pich{height}'
            f'\\picwgoal{width * 15}\\pichgoal{height * 15}\r\n{lines}\r\n}}')


def write(name, body):
    OUT.mkdir(exist_ok=True)
    path = OUT / f'{name}.rtf'
    path.write_bytes(f'{RTF_HEAD}{body}\r\n}}\r\n'.encode('ascii'))
    print(f'{path.relative_to(HERE)}: {path.stat().st_size} bytes')


def main():
    for name, arguments in FLAGS.items():
        write(name, f'\\pard\\qc\\f0\\fs20 {rtf_picture(draw(arguments))}\\par')
    write('circuit_question',
          '\\pard\\f0\\fs28 The switch in this circuit is open. What does the lamp do?\\par\r\n'
          f'\\pard\\qc {rtf_picture(draw(CIRCUIT))}\\par')
    return 0


if __name__ == '__main__':
    sys.exit(main())
