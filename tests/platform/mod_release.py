"""The mods installer's release on the stand-in, made per run with
--mods-launcher PROGRAM (the build's mod_launcher.c): three ZIP archives
made by zipfile and the manifest that pins them, written to <dir>/mods and
named "mods_release" in endpoints.json.

  prism.zip    the launcher runtime: "prismlauncher.exe" (PROGRAM) and a notice
  java.zip     the Java runtime: "jdk-25.0.4.1+1-jre/bin/javaw.exe" (PROGRAM
               again; it sleeps when started under that name) and a file
  package.zip  the mod: three small files, "vantor-package.json" and a
               "source/" entry

GET /mods/runtimes/<name>.zip serves the runtimes (their "url"s),
GET /desktop/production/mods/quillrock/<sha256>.zip the package. Both are
logged; a script for the path comes first, so tests can send one byte more
or less, a status or a cut.
"""

import hashlib
import json
import os
import zipfile


VERSION = "1.0.10-vantor.2"
JAVA_EXECUTABLE = "jdk-25.0.4.1+1-jre/bin/javaw.exe"
PACKAGE_FILES = [
    ("minecraft/quillrock-minecraft-1.0.10.jar", "mods/quillrock-minecraft-1.0.10.jar", b"jar"),
    ("native/mod_tf_win64.exe", "quillrock/native/mod_tf_win64.exe", b"exe"),
    ("notices/THIRD-PARTY-NOTICES.md", "quillrock/notices/THIRD-PARTY-NOTICES.md", b"notices\n"),
]


def write_zip(path, entries):
    """entries: (name, bytes, mode); directories end with "/"."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.create_system = 3
            info.external_attr = mode << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)
    with open(path, "rb") as f:
        data = f.read()
    return data


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def runtime(version, url, data, entries):
    return {"version": version, "url": url, "size": len(data), "sha256": sha256(data),
            "files": [{"path": name, "sha256": sha256(content)} for name, content, _ in entries
                      if not name.endswith("/")]}


class ModRelease:
    def __init__(self, standin, folder, launcher):
        self.standin = standin
        self.served = {}  # path -> bytes
        os.makedirs(folder, exist_ok=True)
        with open(launcher, "rb") as f:
            program = f.read()
        prism_entries = [("prismlauncher.exe", program, 0o644), ("notice.txt", b"launcher\n", 0o644)]
        java_entries = [("jdk-25.0.4.1+1-jre/", b"", 0o40755), (JAVA_EXECUTABLE, program, 0o644),
                        ("jdk-25.0.4.1+1-jre/release", b"JAVA_VERSION=25\n", 0o644)]
        package_entries = [(path, data, 0o644) for path, _, data in PACKAGE_FILES]
        package_entries += [("vantor-package.json", b"{}", 0o644), ("source/README.md", b"source\n", 0o644)]
        prism = write_zip(os.path.join(folder, "prism.zip"), prism_entries)
        java = write_zip(os.path.join(folder, "java.zip"), java_entries)
        package = write_zip(os.path.join(folder, "package.zip"), package_entries)
        self.served["/mods/runtimes/prism.zip"] = prism
        self.served["/mods/runtimes/java.zip"] = java
        self.package_path = f"/desktop/production/mods/quillrock/{sha256(package)}.zip"
        self.served[self.package_path] = package
        self.folder = folder
        self.parts = (prism, prism_entries, java, java_entries, package)

    def write_manifest(self, origin):
        """The manifest, its runtime URLs on `origin`; its path."""
        prism, prism_entries, java, java_entries, package = self.parts
        files = [{"path": path, "destination": destination, "sha256": sha256(data), "size": len(data)}
                 for path, destination, data in PACKAGE_FILES]
        previous = [dict(f) for f in files]
        previous[0]["sha256"] = sha256(b"old jar")
        manifest = {
            "id": "quillrock",
            "version": VERSION,
            "source_commit": "0" * 40,
            "package": {"sha256": sha256(package), "size": len(package)},
            "files": files,
            "prism": runtime("11.1.1", origin + "/mods/runtimes/prism.zip", prism, prism_entries),
            "java": runtime("25.0.4.1+1", origin + "/mods/runtimes/java.zip", java, java_entries),
            "java_executable": JAVA_EXECUTABLE,
            "previous": [{"version": "1.0.10-vantor.1", "files": previous}],
        }
        path = os.path.join(self.folder, "quillrock-release.json")
        with open(path, "w") as f:
            json.dump(manifest, f, indent=2)
        return path

    async def serve(self, request):
        data = self.served.get(request.path)
        default = {"status": 200, "body_hex": data.hex()} if data is not None and request.method == "GET" else None
        return await self.standin.serve(request, default=default)


def add_routes(platform, standin, folder, launcher):
    """Builds the archives and their routes; write_manifest names them once
    the origin is known."""
    release = ModRelease(standin, folder, launcher)
    platform.router.add_get("/mods/runtimes/{name}", release.serve)
    platform.router.add_get("/desktop/production/mods/{release}/{name}", release.serve)
    return release
