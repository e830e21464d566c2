"""Z3 through its C library: run(script) evaluates an SMT-LIB2 script and
returns what it prints. One context per call, so calls share nothing."""
import ctypes
import ctypes.util


def _load():
    for name in ("libz3.so", "libz3.so.4", ctypes.util.find_library("z3")):
        if name:
            try:
                return ctypes.CDLL(name)
            except OSError:
                pass
    raise OSError("libz3 is not installed (Debian package libz3-dev)")


_z = _load()
_z.Z3_mk_config.restype = ctypes.c_void_p
_z.Z3_del_config.argtypes = [ctypes.c_void_p]
_z.Z3_mk_context.restype = ctypes.c_void_p
_z.Z3_mk_context.argtypes = [ctypes.c_void_p]
_z.Z3_eval_smtlib2_string.restype = ctypes.c_char_p
_z.Z3_eval_smtlib2_string.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
_z.Z3_del_context.argtypes = [ctypes.c_void_p]
_z.Z3_set_error_handler.argtypes = [ctypes.c_void_p, ctypes.c_void_p]


def run(script):
    cfg = _z.Z3_mk_config()
    ctx = _z.Z3_mk_context(cfg)
    _z.Z3_del_config(cfg)
    _z.Z3_set_error_handler(ctx, None)
    try:
        out = _z.Z3_eval_smtlib2_string(ctx, script.encode())
        return out.decode() if out is not None else ""
    finally:
        _z.Z3_del_context(ctx)
