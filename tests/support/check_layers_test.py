#!/usr/bin/python3
"""The layer check itself, run on small trees: it must pass a tree that keeps the order and
name the file, line and folders of each include that breaks it."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'cmake', 'check_layers.py')

TABLE = """# lowest first
base
model store  # peers
app
"""


def run(table, files, *options):
    """Writes the table and the tree ({path below src: text}) and runs the check on them."""
    with tempfile.TemporaryDirectory() as root:
        with open(os.path.join(root, 'layers.txt'), 'w', encoding='utf-8') as out:
            out.write(table)
        source = os.path.join(root, 'src')
        os.makedirs(source)
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(source, path)), exist_ok=True)
            with open(os.path.join(source, path), 'w', encoding='utf-8') as out:
                out.write(text)
        done = subprocess.run([sys.executable, CHECK, *options, os.path.join(root, 'layers.txt'), source],
                              capture_output=True, text=True, check=False)
        return done.returncode, done.stdout


class CheckLayersTest(unittest.TestCase):
    def test_a_tree_that_keeps_the_order_passes(self):
        code, out = run(TABLE, {
            'base/clock.hpp': '#pragma once\n',
            'base/version.hpp.in': '#pragma once\n',
            'model/other.hpp': '#include "base/version.hpp"\n',
            'model/record.hpp': '#include "base/clock.hpp"\n#include "model/other.hpp"\n',
            'store/views/panel.hpp': '#pragma once\n',
            'store/views/panel.cpp': '#include <QWidget>\n#include "../record_store.hpp"\n',
            'store/record_store.hpp': '#include "base/../base/clock.hpp"\n',
            'app/main.cpp': '#include "store/views/panel.hpp"\n#include "nlohmann/json.hpp"\n'
                            '#include "local.hpp"\n// #include "app/comment.hpp"\n',
        })
        self.assertEqual((code, out), (0, ''))

    def test_each_fault_is_named_with_its_file_line_and_folders(self):
        cases = [
            ('an include that goes up', {'base/a.hpp': '#pragma once\n\n  #  include "app/main.hpp"\n'},
             'src/base/a.hpp:3: base includes app, a layer above it: #  include "app/main.hpp"'),
            ('an include in a views folder', {'model/views/v.cpp': '#include "app/x.hpp"\n'},
             'src/model/views/v.cpp:1: model includes app, a layer above it'),
            ('an include of a peer', {'store/s.cpp': '#include "model/record.hpp"\n'},
             'src/store/s.cpp:1: store includes model, its peer'),
            ('an include that climbs out of its folder', {'base/b.cpp': '#include "../app/main.cpp"\n'},
             'src/base/b.cpp:1: base includes app, a layer above it'),
            ('an include that hides behind ".."', {'base/c.cpp': '#include "base/../app/x.hpp"\n'},
             'src/base/c.cpp:1: base includes app, a layer above it'),
            ('a folder the table does not name', {'extra/e.cpp': '#include "base/clock.hpp"\n'},
             'src/extra: extra is not in the layer table'),
            ('an include of a file that moved away', {'model/m.cpp': '#include "base/moved.hpp"\n'},
             'src/model/m.cpp:1: model includes a file that is not there'),
            ('a folder the table names that is not there', {'store/s.cpp': None},
             'src/store: the layer table names store, which is no folder'),
        ]
        tree = {'base/clock.hpp': '#pragma once\n', 'model/record.hpp': '#pragma once\n',
                'store/s.cpp': '#include "base/clock.hpp"\n', 'app/main.cpp': '#include "base/clock.hpp"\n'}
        for name, files, expected in cases:
            with self.subTest(name):
                code, out = run(TABLE, {path: text for path, text in {**tree, **files}.items() if text is not None})
                self.assertEqual(code, 1)
                self.assertEqual(len(out.splitlines()), 1, out)
                self.assertTrue(out.startswith(expected), out)

    def test_a_folder_declares_only_in_its_own_namespace(self):
        # What C++ requires elsewhere passes: forward declarations, specializations of another
        # folder's template and their members, helpers in anonymous and detail namespaces.
        allowed = {
            'base/json.hpp': 'namespace rizi::json {\ntemplate <class T> struct Codec;\n}\n'
                             'namespace rizi {\nclass Clock;\n}\n',
            'model/record.hpp': '#include "base/json.hpp"\nnamespace rizi::store {\nclass RecordStore;\n'
                                'enum class Phase : int;\n}\nnamespace rizi::model {\nstruct Record {\n'
                                '    int x = 0;\n};\nnamespace detail {\nint helper();\n}\n}  // namespace rizi::model\n'
                                'namespace rizi::json {\ntemplate <>\nstruct Codec<model::Record> {\n'
                                '    static int encode();\n};\n}\n',
            'model/record.cpp': '#include "model/record.hpp"\n// namespace rizi::store { int commented(); }\n'
                                'namespace rizi::json {\nnamespace {\nint helper() { return 1; }\n}\n'
                                'using model::Record;\nint Codec<Record>::encode() { return helper(); }\n}\n'
                                'namespace rizi::model::sqlite {\nconst char* kText = "namespace rizi::app {";\n}\n',
        }
        tree = {'base/clock.hpp': '#pragma once\n', 'model/record.hpp': '#pragma once\n',
                'store/s.cpp': '#include "base/clock.hpp"\n', 'app/main.cpp': '#include "base/clock.hpp"\n'}
        self.assertEqual(run(TABLE, {**tree, **allowed}, '--namespaces'), (0, ''))
        cases = [
            ('a type in another folder\'s namespace', {'store/s.hpp': 'namespace rizi::model {\nstruct Row {};\n}\n'},
             'src/store/s.hpp:2: store declares in rizi::model, outside its own namespace: struct Row {};'),
            ('a function in the toolkit\'s namespace', {'store/s.cpp': 'namespace rizi {\nint f() { return 0; }\n}\n'},
             'src/store/s.cpp:2: store declares in rizi, outside its own namespace'),
            ('one that follows a specialization', {'store/s.cpp': 'namespace rizi::json {\ntemplate <>\n'
                                                                  'int Codec<int>::encode() { return 0; }\n'
                                                                  'int leaked();\n}\n'},
             'src/store/s.cpp:4: store declares in rizi::json, outside its own namespace: int leaked();'),
            ('a using-declaration in a header', {'store/s.hpp': 'namespace rizi::app {\nusing model::Record;\n}\n'},
             'src/store/s.hpp:2: store declares in rizi::app, outside its own namespace'),
            ('the toolkit in a folder\'s namespace', {'base/b.hpp': 'namespace rizi::model::sqlite {\n'
                                                                     'inline constexpr int kLimit = 1;\n}\n'},
             'src/base/b.hpp:2: base declares in rizi::model::sqlite, outside its own namespace'),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                code, out = run(TABLE, {**tree, **files}, '--namespaces')
                self.assertEqual(code, 1)
                self.assertEqual(len(out.splitlines()), 1, out)
                self.assertTrue(out.startswith(expected), out)

    def test_a_folder_still_to_come_is_a_comment(self):
        code, out = run('base\n# sharing: no code yet\napp\n', {'base/a.hpp': '#pragma once\n',
                                                                  'app/b.cpp': '#include "base/a.hpp"\n'})
        self.assertEqual((code, out), (0, ''))

    def test_a_table_that_cannot_be_read_is_refused(self):
        for name, table in [('a folder twice', 'base\nmodel base\n'), ('not a folder name', 'base\nmo-del\n'),
                            ('no folder', '# nothing\n')]:
            with self.subTest(name):
                code, out = run(table, {'base/a.hpp': '#pragma once\n'})
                self.assertEqual((code, out), (2, ''))


if __name__ == '__main__':
    unittest.main()
