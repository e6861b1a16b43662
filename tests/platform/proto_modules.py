"""The package's .proto files as Python modules, compiled with protoc.

The generated files are needed only while they are imported: they go in a
temporary folder that is removed at once, so that no stand-in leaves one
behind in /tmp each time it starts.
"""
import importlib
import subprocess
import sys
import tempfile


def compiled(proto_dir, files, names, out=None):
    """Compiles `files` (paths under `proto_dir`) and imports the modules
    `names`, in their order; into `out` when given, which is then kept."""
    if out is not None:
        return _compile_into(out, proto_dir, files, names)
    with tempfile.TemporaryDirectory(prefix="vantor-proto-") as folder:
        return _compile_into(folder, proto_dir, files, names, keep_path=False)


def _compile_into(out, proto_dir, files, names, keep_path=True):
    subprocess.run(["protoc", f"--proto_path={proto_dir}", f"--python_out={out}", *files], check=True)
    sys.path.insert(0, out)
    try:
        return [importlib.import_module(name) for name in names]
    finally:
        if not keep_path:
            sys.path.remove(out)
