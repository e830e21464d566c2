#!/usr/bin/python3
# The yardstick of bench/compile.sh: the plain script a researcher would
# write for the image-robustness properties. Reads an IDX file of images and
# one of labels and writes, per image, one VNN-LIB property: the 784 input
# bounds of the epsilon ball clipped to [0, 1] and the 9 output comparisons
# (some other score at least the label's). Needs numpy (Debian's
# python3-numpy, hence /usr/bin/python3).
#
# usage: vnnlib_yardstick.py IMAGES.idx LABELS.idx EPSILON OUTPUT-FOLDER
import os, sys
import numpy as np

def read_idx(path):
    data = open(path, "rb").read()
    dims = np.frombuffer(data, ">u4", data[3], 4)
    dtype = {0x08: ">u1", 0x09: ">i1", 0x0B: ">i2", 0x0C: ">i4", 0x0D: ">f4", 0x0E: ">f8"}[data[2]]
    return np.frombuffer(data, dtype, offset=4 + 4 * data[3]).reshape(dims)

images, labels = read_idx(sys.argv[1]), read_idx(sys.argv[2])
epsilon, out = float(sys.argv[3]), sys.argv[4]
images = images.reshape(len(images), -1).astype(np.float64)
os.makedirs(out, exist_ok=True)
declarations = "".join(f"(declare-const X_{i} Real)\n" for i in range(images.shape[1]))
declarations += "".join(f"(declare-const Y_{j} Real)\n" for j in range(10))
for k, (image, label) in enumerate(zip(images, labels)):
    lower, upper = np.clip(image - epsilon, 0, 1), np.clip(image + epsilon, 0, 1)
    bounds = "".join(f"(assert (>= X_{i} {lo!r}))\n(assert (<= X_{i} {hi!r}))\n"
                     for i, (lo, hi) in enumerate(zip(lower.tolist(), upper.tolist())))
    outputs = " ".join(f"(and (>= Y_{j} Y_{label}))" for j in range(10) if j != label)
    with open(os.path.join(out, f"robust-{k}.vnnlib"), "w") as f:
        f.write(declarations + bounds + f"(assert (or {outputs}))\n")
