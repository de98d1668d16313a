#!/usr/bin/python3
"""Refuses includes that break the layer order of src/'s top-level folders.

usage: check_layers.py [--namespaces] TABLE SOURCE_DIRECTORY

TABLE names the folders lowest first, one layer a line; folders on one line are peers and
include none of each other; "#" starts a comment. Every quoted include in a file below
SOURCE_DIRECTORY/<folder>/ must reach its own folder or one on a lower line, whether the
compiler finds it beside the including file or from SOURCE_DIRECTORY ("." and ".." are
resolved, so they hide nothing), and the file it names must be there (or the NAME.in it is
generated from). Every folder of SOURCE_DIRECTORY must be in the table, and every folder the
table names must be there: a folder still to come is a comment until it arrives.
With --namespaces, code below SOURCE_DIRECTORY/<folder>/ must also declare only in
rizi::<folder> or a namespace inside it; base, the toolkit, owns rizi and every rizi::<name>
that is no folder. Allowed elsewhere is only what C++ requires: forward declarations,
specializations of another namespace's template and their members, using-declarations in
sources, and helpers in anonymous or detail namespaces.
Exit status: 0 when the tree keeps the order, 1 when it does not (each fault printed as
file:line), 2 when the table or the tree cannot be read.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
FOLDER_NAME = re.compile(r'[a-z_][a-z0-9_]*')
SOURCE_SUFFIXES = ('.c', '.cpp', '.h', '.hpp', '.in')
# Comments, string literals (raw ones too) and preprocessor lines: blanked before namespaces are read.
NOT_CODE = re.compile(r'''//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'|^[ \t]*#(?:\\\n|[^\n])*''',
                      re.S | re.M)
SCOPE = re.compile(r'\b(?:inline\s+)?namespace\b\s*([A-Za-z_][\w:]*)?\s*\{|[{};]')
# What C++ lets a file declare in another folder's namespace: a forward declaration, a
# specialization of that namespace's template (json::Codec<...>) and the members of one.
FORWARD_DECLARATION = re.compile(r'(template\s*<[^;{}]*>\s*)?(class|struct|union|enum(\s+class|\s+struct)?)\s+\w+'
                                 r'(\s*:\s*[\w:\s]+)?\s*;')
SPECIALIZATION = re.compile(r'template\s*<\s*>|template\s*<[^;{}]*>\s*(class|struct)\s+\w+\s*<'
                            r'|[^;{}=]*?\b\w+\s*<[^;{}]*>\s*::\s*~?\w+\s*\(')
USING_DECLARATION = re.compile(r'using\s+(typename\s+|namespace\s+)?[\w:]+\s*;')


class TableError(Exception):
    pass


def read_table(path):
    """The layer of each folder: 0 for the first line that names folders, 1 for the next, ..."""
    layers = {}
    layer = 0
    with open(path, encoding='utf-8') as table:
        for number, line in enumerate(table, 1):
            names = line.split('#', 1)[0].split()
            for name in names:
                if not FOLDER_NAME.fullmatch(name):
                    raise TableError(f'{path}:{number}: "{name}" is not a folder name')
                if name in layers:
                    raise TableError(f'{path}:{number}: {name} is listed twice')
                layers[name] = layer
            layer += 1 if names else 0
    if not layers:
        raise TableError(f'{path}: names no folder')
    return layers


def included_file(source_directory, including_file, included):
    """The top-level folder an include reaches and whether the file (or the template a header
    is generated from, NAME.in) is there; None when it reaches none of our folders."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including_file), included))
    if os.path.exists(beside):
        relative = os.path.relpath(beside, source_directory)
    else:
        relative = os.path.normpath(included)
    parts = relative.split(os.sep)
    if len(parts) < 2 or parts[0] in ('.', '..'):
        return None
    path = os.path.join(source_directory, relative)
    return parts[0], os.path.exists(path) or os.path.exists(path + '.in')


def file_faults(layers, source_directory, folder, path, shown):
    with open(path, encoding='utf-8', errors='replace') as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            reached = match and included_file(source_directory, path, match.group(1))
            # None of ours ("nlohmann/json.hpp") is no fault.
            if not reached or reached[0] not in layers:
                continue
            target, exists = reached
            if target != folder and layers[target] > layers[folder]:
                yield f'{shown}:{number}: {folder} includes {target}, a layer above it: {line.strip()}'
            elif target != folder and layers[target] == layers[folder]:
                yield f'{shown}:{number}: {folder} includes {target}, its peer: {line.strip()}'
            elif not exists:
                # A moved file's old path still builds in a tree that kept the old generated copy.
                yield f'{shown}:{number}: {folder} includes a file that is not there: {line.strip()}'


def namespace_declarations(code):
    """(namespace, offset, text) of each declaration made directly in a named namespace; the
    contents of anonymous and detail namespaces are helpers and are skipped."""
    scopes = [('namespace', '')]  # ('namespace', name), ('helper', None) or ('block', None)
    begin = 0
    for token in SCOPE.finditer(code):
        kind = scopes[-1][0]
        text = token.group(0)
        if kind == 'namespace' and text.endswith('{') and text != '{' and not code[begin:token.start()].strip():
            name = token.group(1)
            if not name or name == 'detail' or name.endswith('::detail'):
                scopes.append(('helper', None))
            else:
                outer = scopes[-1][1]
                scopes.append(('namespace', f'{outer}::{name}' if outer else name))
            begin = token.end()
        elif text == ';' and kind == 'namespace':
            yield scopes[-1][1], begin, code[begin:token.end()]
            begin = token.end()
        elif text == '}':
            closed = scopes.pop()[0] if len(scopes) > 1 else 'namespace'
            if closed != 'block':
                begin = token.end()
            elif scopes[-1][0] == 'namespace':
                # A body ends its declaration unless the declaration goes on ("struct A {...};").
                after = code[token.end():].lstrip()[:1]
                if not after or after.isalpha() or after in '_[}~':
                    yield scopes[-1][1], begin, code[begin:token.end()]
                    begin = token.end()
        elif text.endswith('{'):
            scopes.append(('block', None))


def namespace_faults(layers, folder, path, shown):
    """Code in src/<folder>/ declares only in rizi::<folder> (and below it); base is the toolkit
    and owns rizi and every rizi::<name> that is no folder."""
    with open(path, encoding='utf-8', errors='replace') as source:
        code = NOT_CODE.sub(lambda match: re.sub(r'[^\n]', ' ', match.group(0)), source.read())
    for namespace, offset, declaration in namespace_declarations(code):
        parts = namespace.split('::')
        if parts[0] != 'rizi':
            continue
        owner = parts[1] if len(parts) > 1 and parts[1] in layers else 'base'
        declaration = ' '.join(declaration.split())
        if owner == folder or not declaration or FORWARD_DECLARATION.fullmatch(declaration) \
                or SPECIALIZATION.match(declaration) \
                or (USING_DECLARATION.fullmatch(declaration) and not path.endswith(('.h', '.hpp', '.in'))):
            continue
        line = code.count('\n', 0, offset + len(code[offset:]) - len(code[offset:].lstrip())) + 1
        shortened = declaration if len(declaration) <= 60 else declaration[:57] + '...'
        yield f'{shown}:{line}: {folder} declares in {namespace}, outside its own namespace: {shortened}'


def faults(layers, source_directory, namespaces=False):
    """Every include (and every folder) that breaks the order, as printable lines."""
    shown_root = os.path.dirname(os.path.abspath(source_directory))
    for name in sorted(layers):
        if not os.path.isdir(os.path.join(source_directory, name)):
            yield f'{os.path.relpath(os.path.join(source_directory, name), shown_root)}: the layer table names {name}, ' \
                  'which is no folder'
    for folder in sorted(os.listdir(source_directory)):
        folder_path = os.path.join(source_directory, folder)
        if not os.path.isdir(folder_path):
            continue
        if folder not in layers:
            yield f'{os.path.relpath(folder_path, shown_root)}: {folder} is not in the layer table'
            continue
        for directory, subdirectories, files in os.walk(folder_path):
            subdirectories.sort()
            for name in sorted(name for name in files if name.endswith(SOURCE_SUFFIXES)):
                path = os.path.join(directory, name)
                shown = os.path.relpath(path, shown_root)
                yield from file_faults(layers, source_directory, folder, path, shown)
                if namespaces:
                    yield from namespace_faults(layers, folder, path, shown)


def main(arguments):
    namespaces = arguments[:1] == ['--namespaces']
    arguments = arguments[1:] if namespaces else arguments
    if len(arguments) != 2:
        print(__doc__.splitlines()[2], file=sys.stderr)
        return 2
    table, source_directory = arguments
    try:
        found = list(faults(read_table(table), source_directory, namespaces))
    except (OSError, TableError) as error:
        print(f'check_layers: {error}', file=sys.stderr)
        return 2
    for fault in found:
        print(fault)
    if found:
        faults_break = 'fault breaks' if len(found) == 1 else 'faults break'
        print(f'check_layers: {len(found)} {faults_break} the layer order of {table}', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
