#!/usr/bin/env python3
"""Checks that the drawing app's code stands in layers.

C++: the folders of velmo/ are listed from the bottom up in velmo/CMakeLists.txt
(VELMO_COMMON_DIRS, then VELMO_APP_DIRS). A folder may include only folders
listed before it; a folder missing from the list, or an include of one, fails
too, so a new folder has to be given its place. Tests and the headers only
tests use may reach higher, since they drive the code from above.

Front end: the modules of velmo/ui/web/src import one another without a
circle (madge --circular).

    scripts/check_layers.py [--velmo DIR] [--web DIR] [--no-web]

Prints each fault and exits 1 when there is one.
"""
import argparse
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s*["<]velmo/([^/">]+)/[^">]*[">]')
SOURCE = ('.cpp', '.h', '.inc')
# _test.cpp files and the headers only they include (engine_test_support.h,
# test_recognisers.h, ...).
TEST_NAME = re.compile(r'(^|_)test(_|\.)')


def layer_order(velmo):
    """The folders from the bottom up, as velmo/CMakeLists.txt lists them."""
    text = open(os.path.join(velmo, 'CMakeLists.txt'), encoding='utf-8').read()
    order = []
    for name in ('VELMO_COMMON_DIRS', 'VELMO_APP_DIRS'):
        found = re.search(r'set\(\s*' + name + r'\s+([^)]*)\)', text)
        if not found:
            sys.exit(f'{velmo}/CMakeLists.txt sets no {name}')
        order += found.group(1).split()
    return order


def include_faults(velmo):
    order = layer_order(velmo)
    rank = {folder: index for index, folder in enumerate(order)}
    faults = []
    for folder in sorted(os.listdir(velmo)):
        path = os.path.join(velmo, folder)
        if not os.path.isdir(path) or folder.startswith('.'):
            continue
        if folder not in rank:
            faults.append(f'velmo/{folder}/ is not in the layer list of velmo/CMakeLists.txt')
            continue
        for dirpath, dirnames, filenames in os.walk(path):
            dirnames[:] = [d for d in dirnames if d != 'node_modules']
            for name in sorted(filenames):
                if not name.endswith(SOURCE) or TEST_NAME.search(name):
                    continue
                file = os.path.join(dirpath, name)
                shown = os.path.relpath(file, os.path.dirname(velmo))
                with open(file, encoding='utf-8', errors='replace') as lines:
                    for number, line in enumerate(lines, 1):
                        found = INCLUDE.match(line)
                        if not found or found.group(1) == folder:
                            continue
                        target = found.group(1)
                        if target not in rank:
                            faults.append(f'{shown}:{number}: includes velmo/{target}/, which is not in the layer list')
                        elif rank[target] > rank[folder]:
                            faults.append(f'{shown}:{number}: {folder} includes {target}, which stands above it')
    return faults


def import_faults(web, madge=None):
    """Import circles among a front end's modules, as madge finds them."""
    madge = madge or os.path.join(web, 'node_modules', '.bin', 'madge')
    if not os.path.exists(madge):
        return [f'{madge} is missing (npm ci in {web})']
    run = subprocess.run([madge, '--circular', '--no-spinner', '--no-color', '--extensions', 'ts,tsx', 'src'],
                         cwd=web, capture_output=True, text=True)
    if run.returncode == 0:
        return []
    found = '\n'.join(part for part in (run.stdout.strip(), run.stderr.strip()) if part)
    return ['front-end import circles:\n' + found]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--velmo', default=os.path.join(ROOT, 'velmo'))
    parser.add_argument('--web', help='the front end folder (default: <velmo>/ui/web)')
    parser.add_argument('--no-web', action='store_true', help='check the C++ folders only')
    parser.add_argument('--also-web', action='append', default=[],
                        help='another front end folder, checked with the same madge')
    args = parser.parse_args()
    faults = include_faults(args.velmo)
    if not args.no_web:
        web = args.web or os.path.join(args.velmo, 'ui', 'web')
        faults += import_faults(web)
        for other in args.also_web:
            faults += import_faults(other, os.path.join(web, 'node_modules', '.bin', 'madge'))
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print('layers: every folder includes only folders below it' + ('' if args.no_web else '; no front-end import circle'))
    return 0


if __name__ == '__main__':
    sys.exit(main())
