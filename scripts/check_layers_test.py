#!/usr/bin/env python3
"""The layer check on small trees made for each case: it passes a tree in
layers and fails on an include upwards, an unlisted folder, an include of
another program's code it may not use and an import circle in any page."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, 'check_layers.py')
WEB_MODULES = os.path.join(os.path.dirname(HERE), 'velmo', 'ui', 'web', 'node_modules')

CMAKE = 'set(VELMO_COMMON_DIRS low mid)\nset(VELMO_APP_DIRS top)\n'
# A tree in layers: each folder includes the ones below it, and a test
# reaches up, which tests may.
GOOD = {
    'CMakeLists.txt': CMAKE,
    'low/a.h': '#pragma once\n',
    'mid/b.h': '#pragma once\n#include "velmo/low/a.h"\n',
    'mid/b.cpp': '#include "velmo/mid/b.h"\n#include <vector>\n',
    'top/c.cpp': '#include "velmo/mid/b.h"\n#include "velmo/low/a.h"\n',
    'low/a_test.cpp': '#include "velmo/top/c.h"\n',
    'low/test_helpers.h': '#include "velmo/top/c.h"\n',
}


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w', encoding='utf-8') as out:
            out.write(text)


def run_check(velmo, *args):
    return subprocess.run([sys.executable, CHECK, '--velmo', velmo, *args], capture_output=True, text=True)


def assert_faults(test, cases):
    """Each case (name, changes to the test's tree, a line expected) fails the check with that line."""
    for name, changes, expected in cases:
        with test.subTest(name):
            run = test.check(changes)
            test.assertEqual(run.returncode, 1, run.stdout)
            test.assertIn(expected, run.stdout)


class IncludeLayers(unittest.TestCase):
    def check(self, changes):
        with tempfile.TemporaryDirectory() as tmp:
            velmo = os.path.join(tmp, 'velmo')
            write_tree(velmo, {**GOOD, **changes})
            return run_check(velmo, '--no-web')

    def test_tree_in_layers_passes(self):
        run = self.check({})
        self.assertEqual(run.returncode, 0, run.stdout)

    def test_faults(self):
        cases = [
            ('include upwards', {'low/a.cpp': '#include "velmo/low/a.h"\n#include "velmo/mid/b.h"\n'},
             'velmo/low/a.cpp:2: low includes mid, which stands above it'),
            ('include upwards from a header, with spaces', {'mid/d.h': '#  include <velmo/top/c.h>\n'},
             'velmo/mid/d.h:1: mid includes top, which stands above it'),
            ('folder not listed', {'extra/e.cpp': '\n'},
             'velmo/extra/ is not in the layer list'),
            ('include of an unlisted folder', {'top/f.cpp': '#include "velmo/gone/g.h"\n'},
             'velmo/top/f.cpp:1: includes velmo/gone/, which is not in the layer list'),
        ]
        assert_faults(self, cases)


# The three programs: the editor's folders each a layer of its own (`doc`
# below `doc/inner`), the setup's installer below its own files; both use
# the drawing app's shared folders, its shared files' headers and its shared
# headers.
SUITE = {
    **{'velmo/' + k: v for k, v in GOOD.items()},
    'velmo/CMakeLists.txt': CMAKE + 'set(VELMO_COMMON_FILES top/c.cpp)\nset(VELMO_COMMON_HEADERS top/h.h)\n',
    'velmo/top/h.h': '#pragma once\n',
    'ostrane/CMakeLists.txt': 'set(OSTRANE_DIRS doc doc/inner shell)\n',
    'ostrane/doc/a.h': '#include "velmo/mid/b.h"\n#include "velmo/top/c.h"\n#include "velmo/top/h.h"\n',
    'ostrane/doc/inner/b.h': '#include "ostrane/doc/a.h"\n',
    'ostrane/shell/c.cpp': '#include "ostrane/doc/inner/b.h"\n',
    'ostrane/doc/a_test.cpp': '#include "ostrane/shell/c.h"\n#include "velmo/low/a.h"\n',
    'ostrane/fonts/node_modules/x/y.h': '#include "velmo/top/z.h"\n',
    'setup/installer/i.h': '#pragma once\n',
    'setup/main.cpp': '#include "setup/installer/i.h"\n#include "velmo/top/c.h"\n',
}


class SuiteLayers(unittest.TestCase):
    def check(self, changes):
        with tempfile.TemporaryDirectory() as tmp:
            write_tree(tmp, {**SUITE, **changes})
            return subprocess.run([sys.executable, CHECK, '--root', tmp, '--no-web'], capture_output=True, text=True)

    def test_suite_in_layers_passes(self):
        run = self.check({})
        self.assertEqual(run.returncode, 0, run.stdout)

    def test_faults(self):
        cases = [
            ('editor folder includes the folder inside it, listed above',
             {'ostrane/doc/d.cpp': '#include "ostrane/doc/inner/b.h"\n'},
             'ostrane/doc/d.cpp:1: doc includes doc/inner, which stands above it'),
            ('editor folder not listed', {'ostrane/extra/e.h': '\n'},
             'ostrane/extra/ is not in the layer list of ostrane'),
            ('editor includes the drawing app\'s own code', {'ostrane/shell/f.cpp': '#include "velmo/top/d.h"\n'},
             'ostrane/shell/f.cpp:1: ostrane includes velmo/top/d.h, which libvelmo_common does not hold'),
            ('editor test includes the drawing app\'s own code', {'ostrane/doc/g_test.cpp': '#include "velmo/top/d.h"\n'},
             'ostrane/doc/g_test.cpp:1: ostrane includes velmo/top/d.h, which libvelmo_common does not hold'),
            ('setup includes the drawing app\'s own code', {'setup/h.cpp': '#include "velmo/top/d.h"\n'},
             'setup/h.cpp:1: setup includes velmo/top/d.h, which libvelmo_common does not hold'),
            ('setup includes the editor', {'setup/j.cpp': '#include "ostrane/doc/a.h"\n'},
             'setup/j.cpp:1: setup includes ostrane/doc/a.h'),
            ('drawing app includes the editor', {'velmo/low/k.cpp': '#include "ostrane/doc/a.h"\n'},
             'velmo/low/k.cpp:1: velmo includes ostrane/doc/a.h'),
            ('installer includes the setup above it', {'setup/installer/l.cpp': '#include "setup/m.h"\n'},
             'setup/installer/l.cpp:1: installer includes setup, which stands above it'),
            ('setup folder not listed', {'setup/tools/n.cpp': '\n'},
             'setup/tools/ is not in the layer list of setup'),
        ]
        assert_faults(self, cases)


@unittest.skipUnless(os.path.exists(os.path.join(WEB_MODULES, '.bin', 'madge')), 'front-end packages not installed')
class ImportCircles(unittest.TestCase):
    def check(self, modules):
        with tempfile.TemporaryDirectory() as tmp:
            velmo = os.path.join(tmp, 'velmo')
            write_tree(velmo, {**GOOD, **{'ui/web/src/' + k: v for k, v in modules.items()}})
            os.symlink(WEB_MODULES, os.path.join(velmo, 'ui', 'web', 'node_modules'))
            # ui is a folder of the tree; give it its place.
            write_tree(velmo, {'CMakeLists.txt': CMAKE.replace('top)', 'ui top)')})
            return run_check(velmo)

    def test_modules_without_circle_pass(self):
        run = self.check({'a.ts': "import { b } from './b';\nexport const a = b + 1;\n",
                          'b.ts': 'export const b = 1;\n'})
        self.assertEqual(run.returncode, 0, run.stdout)

    def test_circle_in_each_page_fails(self):
        circle = {'a.ts': "import { b } from './b';\nexport const a = () => b;\n",
                  'b.ts': "import { a } from './a';\nexport const b = () => a;\n"}
        for page in ('ostrane/ui/web', 'setup/ui'):
            with self.subTest(page), tempfile.TemporaryDirectory() as tmp:
                write_tree(tmp, {**SUITE, **{f'{page}/src/{k}': v for k, v in circle.items()},
                                 'velmo/ui/web/src/main.ts': 'export const main = 1;\n',
                                 'velmo/CMakeLists.txt': SUITE['velmo/CMakeLists.txt'].replace('top)', 'ui top)')})
                os.symlink(WEB_MODULES, os.path.join(tmp, 'velmo', 'ui', 'web', 'node_modules'))
                run = subprocess.run([sys.executable, CHECK, '--root', tmp], capture_output=True, text=True)
                self.assertEqual(run.returncode, 1, run.stdout)
                self.assertIn(f'front-end import circles in {os.path.join(tmp, page)}', run.stdout)
                self.assertIn('a.ts > b.ts', run.stdout)

    def test_circle_through_a_folder_fails(self):
        run = self.check({'a.ts': "import { b } from './panels/b';\nexport const a = () => b;\n",
                          'panels/b.tsx': "import { a } from '../a';\nexport const b = () => a;\n"})
        self.assertEqual(run.returncode, 1, run.stdout)
        self.assertIn('a.ts > panels/b.tsx', run.stdout)


if __name__ == '__main__':
    unittest.main()
