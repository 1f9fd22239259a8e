#!/usr/bin/env python3
"""Lists every include that points the wrong way; exit status 1 when there is one.

The module's folders stand on each other in this order, top first:

    shell -> about, dialog -> persist -> engine -> support

`api/` (the records shared with the host) may be included from anywhere. The
host program (`host/`) uses `api/`, and at most one of its files may know the
module's internals.

Inside `engine/` the rooms stand on each other too, top first; a room includes
only rooms on a lower floor (rooms on one floor know nothing of each other):

    6  sizing, preview             many exact sizes at once; the preview tiles and reduced views
    5  job                         the compression job: its setters, runs, write and target search
    4  tuned                       the smaller-file coding: rate-distortion quantisation of a
                                   captured transform, its tables and its scan scripts
    3  reading, transform,         the decoder and what it learns of the original file; the
       progressive                 forward DCT captured from the pixels; a progressive file's
                                   size from its coefficients, its scans coded on threads
    2  codec, measures             the library's error manager, settings, destinations and
                                   coefficients; SSIM and PSNR
    1  kernels, metadata           row blends and blurs; the metadata blocks
    0  settings, threads           the settings record and its table; the helper threads

    tools/layering.py [ROOT]       (ROOT: the checkout, by default the one holding this script)
"""
import os
import posixpath
import re
import sys

FOLDERS = {'shell': 4, 'about': 3, 'dialog': 3, 'persist': 2, 'engine': 1, 'support': 0}
SIBLINGS = {'about', 'dialog'}
ROOMS = {
    'sizing': 6, 'preview': 6,
    'job': 5,
    'tuned': 4,
    'reading': 3, 'transform': 3, 'progressive': 3,
    'codec': 2, 'measures': 2,
    'kernels': 1, 'metadata': 1,
    'settings': 0, 'threads': 0,
}
SOURCES = ('.cpp', '.h', '.hpp', '.cc', '.rc')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def sources(root):
    for top in list(FOLDERS) + ['host', 'api']:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if name.endswith(SOURCES):
                    path = os.path.join(folder, name)
                    yield os.path.relpath(path, root).replace(os.sep, '/'), path


def includes(root):
    """(including file, included path) for every include of a project file."""
    for relative, path in sources(root):
        with open(path, errors='replace') as f:
            for target in INCLUDE.findall(f.read()):
                yield relative, posixpath.normpath(target)


def folder_problem(source, target):
    top, goal = source.split('/')[0], target.split('/')[0]
    if goal == top or goal not in list(FOLDERS) + ['api', 'host'] or goal == 'api':
        return None
    if top == 'host':
        return None  # counted apart: at most one file
    if goal == 'host' or top == 'api':
        return '%s includes %s' % (source, target)
    if FOLDERS[goal] >= FOLDERS[top] and not {top, goal} <= SIBLINGS:
        return '%s includes %s, which stands above or beside it' % (source, target)
    return None


def room_problem(source, target):
    parts, goal_parts = source.split('/'), target.split('/')
    if parts[0] != 'engine' or goal_parts[0] != 'engine':
        return None
    if len(parts) < 3:
        return '%s lies outside every room of engine/' % source
    room, goal = parts[1], goal_parts[1] if len(goal_parts) > 2 else None
    if room not in ROOMS:
        return '%s is in a room with no floor: add engine/%s/ to tools/layering.py' % (source, room)
    if goal is None or goal not in ROOMS:
        return '%s includes %s, which is in no room' % (source, target)
    if goal != room and ROOMS[goal] >= ROOMS[room]:
        return '%s includes %s, whose room stands above or beside engine/%s/' % (source, target,
                                                                              room)
    return None


def problems(root):
    found, host_files = [], set()
    for source, target in includes(root):
        if source.startswith('host/') and target.split('/')[0] in FOLDERS:
            host_files.add(source)
        for problem in (folder_problem(source, target), room_problem(source, target)):
            if problem and problem not in found:
                found.append(problem)
    if len(host_files) > 1:
        found.append('host/ knows module internals in %d files: %s' %
                     (len(host_files), ', '.join(sorted(host_files))))
    return found


if __name__ == '__main__':
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))
    bad = problems(root)
    for line in bad:
        print(line)
    sys.exit(1 if bad else 0)
