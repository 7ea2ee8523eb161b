"""The marks of pictures of voxthin-info, read by Python's own XML parser: a picture that
is no well-formed XML fails here (exit status 1, the parser's words on standard error).

Usage: svg_marks.py PICTURE.svg...

Prints one JSON list, an object for each picture: its width and height, and for every
group of a class (a mark) in document order its class, its title, the text of its label
and where its shape stands: x and y of a line's start, a rectangle's corner (and its
width) or a circle's centre."""
import json
import sys
import xml.etree.ElementTree as ElementTree

SVG = "{http://www.w3.org/2000/svg}"


def number(element, name):
    value = element.get(name)
    return float(value) if value is not None else None


def picture(path):
    root = ElementTree.parse(path).getroot()
    if root.tag != SVG + "svg":
        raise ValueError("the root is %s, not an SVG element" % root.tag)
    marks = []
    for group in root.iter(SVG + "g"):
        mark = {"class": group.get("class"), "title": group.findtext(SVG + "title", ""),
                "label": group.findtext(SVG + "text", "")}
        for shape in group:
            if shape.tag == SVG + "line":
                mark.update(x=number(shape, "x1"), y=number(shape, "y1"))
            elif shape.tag == SVG + "rect":
                mark.update(x=number(shape, "x"), y=number(shape, "y"),
                            width=number(shape, "width"))
            elif shape.tag == SVG + "circle":
                mark.update(x=number(shape, "cx"), y=number(shape, "cy"))
            else:
                continue
            break
        marks.append(mark)
    return {"width": number(root, "width"), "height": number(root, "height"), "marks": marks}


def main():
    pictures = []
    for path in sys.argv[1:]:
        try:
            pictures.append(picture(path))
        except (ElementTree.ParseError, ValueError) as error:
            print("%s: not a well-formed SVG picture: %s" % (path, error), file=sys.stderr)
            return 1
    json.dump(pictures, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
