#!/usr/bin/env python3
"""Checks that the suite's code stands in layers.

C++: each program's folders are listed from the bottom up: the drawing app's
in velmo/CMakeLists.txt (VELMO_COMMON_DIRS, then VELMO_APP_DIRS, each folder
with the folders inside it), the editor's in ostrane/CMakeLists.txt
(OSTRANE_DIRS, each folder on its own, so that `pdf/engine` stands apart from
`pdf`), the setup's below (SETUP_DIRS). A folder may include only folders of
its program listed before it; a folder missing from the list, or an include
of one, fails too, so a new folder has to be given its place. Between the
programs: the drawing app includes nothing of the others, and the editor and
the setup include of the drawing app only what libvelmo_common holds (its
VELMO_COMMON_DIRS, the headers of VELMO_COMMON_FILES and VELMO_COMMON_HEADERS).
Tests and the headers only tests use may reach higher within their program,
since they drive the code from above.

Front end: the modules of each page (velmo/ui/web, ostrane/ui/web, setup/ui)
import one another without a circle (madge --circular).

    scripts/check_layers.py [--root DIR | --velmo DIR] [--web DIR] [--no-web]

Prints each fault and exits 1 when there is one.
"""
import argparse
import os
import re
import subprocess
import sys
from dataclasses import dataclass

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s*["<](velmo|ostrane|setup)/([^">]*)[">]')
SOURCE = ('.cpp', '.h', '.inc')
# _test.cpp files and the headers only they include (engine_test_support.h,
# test_recognisers.h, ...).
TEST_NAME = re.compile(r'(^|_)test(_|\.)')
SKIPPED = {'node_modules', 'dist'}
# The setup's folders from the bottom up; '' is the setup's own top folder.
SETUP_DIRS = ['installer', '']
# Front-end folders of each program, with their sources in src/.
WEB_DIRS = {'velmo': 'ui/web', 'ostrane': 'ui/web', 'setup': 'ui'}


@dataclass
class Program:
    name: str
    root: str
    order: list
    # A listed folder holds the folders inside it (the drawing app globs
    # recursively); else every folder with C++ in it is a layer of its own.
    nested: bool

    def folder_of(self, relative_dir):
        """The layer a folder (path inside the program) belongs to."""
        if self.nested:
            return relative_dir.split('/')[0]
        return relative_dir


def cmake_list(cmake, name):
    text = open(cmake, encoding='utf-8').read()
    found = re.search(r'set\(\s*' + name + r'\s+([^)]*)\)', text)
    if not found:
        sys.exit(f'{cmake} sets no {name}')
    return re.sub(r'#[^\n]*', '', found.group(1)).split()


def velmo_program(velmo):
    cmake = os.path.join(velmo, 'CMakeLists.txt')
    return Program('velmo', velmo, cmake_list(cmake, 'VELMO_COMMON_DIRS') + cmake_list(cmake, 'VELMO_APP_DIRS'), True)


def shared_with_others(velmo):
    """What libvelmo_common holds, as the others may include it: its folders and single headers."""
    cmake = os.path.join(velmo, 'CMakeLists.txt')
    text = open(cmake, encoding='utf-8').read()
    folders = set(cmake_list(cmake, 'VELMO_COMMON_DIRS'))
    headers = set()
    for name in ('VELMO_COMMON_FILES', 'VELMO_COMMON_HEADERS'):
        if re.search(r'set\(\s*' + name + r'\s', text):
            headers |= {os.path.splitext(file)[0] + '.h' for file in cmake_list(cmake, name)}
    return folders, headers


def sources(program):
    """(path inside the program, path shown, is a test) of each C++ file."""
    for dirpath, dirnames, filenames in os.walk(program.root):
        dirnames[:] = sorted(d for d in dirnames if d not in SKIPPED and not d.startswith('.'))
        for name in sorted(filenames):
            if name.endswith(SOURCE):
                file = os.path.join(dirpath, name)
                yield (os.path.relpath(file, program.root), os.path.relpath(file, os.path.dirname(program.root)),
                       bool(TEST_NAME.search(name)))


def includes(file):
    with open(file, encoding='utf-8', errors='replace') as lines:
        for number, line in enumerate(lines, 1):
            found = INCLUDE.match(line)
            if found:
                yield number, found.group(1), found.group(2)


def include_faults(program, shared=None):
    """Includes against the program's layers; `shared` (the drawing app's
    folders and headers the others may use) for the editor and the setup."""
    rank = {folder: index for index, folder in enumerate(program.order)}
    unlisted = set()
    if program.nested:
        unlisted = {folder for folder in os.listdir(program.root)
                    if os.path.isdir(os.path.join(program.root, folder)) and not folder.startswith('.')} - set(rank)
    faults = []
    for inside, shown, is_test in sources(program):
        folder = program.folder_of(os.path.dirname(inside))
        if folder not in rank:
            unlisted.add(folder)
            continue
        for number, target_program, path in includes(os.path.join(program.root, inside)):
            if target_program != program.name:
                fault = other_program_fault(program.name, target_program, path, shared)
            elif is_test:
                fault = None
            else:
                fault = layer_fault(program, rank, folder, program.folder_of(os.path.dirname(path)))
            if fault:
                faults.append(f'{shown}:{number}: {fault}')
    return [f'{program.name}/{folder}/ is not in the layer list of {program.name}' for folder in sorted(unlisted)] + faults


def layer_fault(program, rank, folder, target):
    if target == folder:
        return None
    if target not in rank:
        return f'includes {program.name}/{target}/, which is not in the layer list'
    if rank[target] > rank[folder]:
        return f'{folder or program.name} includes {target or program.name}, which stands above it'
    return None


def other_program_fault(name, target_program, path, shared):
    if name == 'velmo':
        return f'velmo includes {target_program}/{path}: the drawing app uses nothing of the other programs'
    if target_program != 'velmo':
        return f'{name} includes {target_program}/{path}: it may use only the drawing app\'s shared library'
    folders, headers = shared
    if path.split('/')[0] in folders or path in headers:
        return None
    return f'{name} includes velmo/{path}, which libvelmo_common does not hold'


def import_faults(web, madge):
    """Import circles among a front end's modules, as madge finds them."""
    if not os.path.exists(madge):
        return [f'{madge} is missing (npm ci in its folder)']
    run = subprocess.run([madge, '--circular', '--no-spinner', '--no-color', '--extensions', 'ts,tsx', 'src'],
                         cwd=web, capture_output=True, text=True)
    if run.returncode == 0:
        return []
    found = '\n'.join(part for part in (run.stdout.strip(), run.stderr.strip()) if part)
    return [f'front-end import circles in {web}:\n' + found]


def programs(root, velmo):
    """The programs present under `root`, the drawing app's first."""
    found = [velmo_program(velmo)]
    ostrane = os.path.join(root, 'ostrane')
    if os.path.exists(os.path.join(ostrane, 'CMakeLists.txt')):
        found.append(Program('ostrane', ostrane, cmake_list(os.path.join(ostrane, 'CMakeLists.txt'), 'OSTRANE_DIRS'),
                             False))
    setup = os.path.join(root, 'setup')
    if os.path.isdir(setup):
        found.append(Program('setup', setup, SETUP_DIRS, False))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', help='the tree holding velmo/, ostrane/ and setup/ (default: this one)')
    parser.add_argument('--velmo', help='the drawing app\'s folder (default: <root>/velmo); its parent is the root')
    parser.add_argument('--web', help='the drawing app\'s front end folder, whose madge checks every page '
                                      '(default: <velmo>/ui/web)')
    parser.add_argument('--no-web', action='store_true', help='check the C++ folders only')
    args = parser.parse_args()
    velmo = os.path.abspath(args.velmo) if args.velmo else os.path.join(os.path.abspath(args.root or ROOT), 'velmo')
    root = os.path.dirname(velmo)
    shared = shared_with_others(velmo)
    faults = []
    for program in programs(root, velmo):
        faults += include_faults(program, None if program.name == 'velmo' else shared)
    if not args.no_web:
        web = args.web or os.path.join(velmo, WEB_DIRS['velmo'])
        madge = os.path.join(web, 'node_modules', '.bin', 'madge')
        for program in programs(root, velmo):
            page = web if program.name == 'velmo' else os.path.join(program.root, WEB_DIRS[program.name])
            if program.name == 'velmo' or os.path.isdir(os.path.join(page, 'src')):
                faults += import_faults(page, madge)
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print('layers: every folder includes only folders below it' + ('' if args.no_web else '; no front-end import circle'))
    return 0


if __name__ == '__main__':
    sys.exit(main())
