#!/usr/bin/env python3
"""The layer check on small trees made for each case: it passes a tree in
layers and fails on an include upwards, an unlisted folder and an import circle."""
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
        for name, changes, expected in cases:
            with self.subTest(name):
                run = self.check(changes)
                self.assertEqual(run.returncode, 1, run.stdout)
                self.assertIn(expected, run.stdout)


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

    def test_circle_through_a_folder_fails(self):
        run = self.check({'a.ts': "import { b } from './panels/b';\nexport const a = () => b;\n",
                          'panels/b.tsx': "import { a } from '../a';\nexport const b = () => a;\n"})
        self.assertEqual(run.returncode, 1, run.stdout)
        self.assertIn('a.ts > panels/b.tsx', run.stdout)


if __name__ == '__main__':
    unittest.main()
