"""The information wallpaper drawn with PIL, as a peer of the wallpaper program in
bench/wallpaper: the same lines, the same one-pixel black outline, RGB PNG output.

    /usr/bin/python3 pil_wallpaper.py BACKGROUND OUTPUT LEVEL TEXT_FILE
"""
import sys

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
SIZE, PADDING = 20, 20


def main():
    background, output, level, text_file = sys.argv[1:5]
    with open(text_file, encoding="utf-8") as f:
        lines = f.read().strip().split("\n")
    image = Image.open(background).convert("RGB")
    draw = ImageDraw.Draw(image)
    font = ImageFont.truetype(FONT, SIZE)
    for i, line in enumerate(lines):
        left, _, right, _ = draw.textbbox((0, 0), line, font=font)
        x, y = image.width - PADDING - (right - left), PADDING + (SIZE + 5) * i
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                if dx or dy:
                    draw.text((x + dx, y + dy), line, font=font, fill=(0, 0, 0))
        draw.text((x, y), line, font=font, fill=(255, 255, 255))
    image.save(output, "PNG", compress_level=int(level))


if __name__ == "__main__":
    main()
