/* SPDX-License-Identifier: MIT */
/*
 * The Python interpreter's own main, linked against Debian's 32-bit
 * libpython3.11 (libpython3.11:i386), which comes with no program: the
 * 32-bit build runs the Python package's tests in it. Py_BytesMain is
 * declared here, since the machine has the 64-bit headers only.
 */
int Py_BytesMain(int argc, char** argv);

int main(int argc, char** argv) { return Py_BytesMain(argc, argv); }
