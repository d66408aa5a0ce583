/* SPDX-License-Identifier: MIT */
/*
 * The entry point of the MSVC-ABI host, which is linked with no C runtime
 * (/nodefaultlib): lld-link starts a console program at mainCRTStartup, which
 * here runs main() and ends the process with its result.
 */
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int exit_code);

int main(void);

void mainCRTStartup(void);

void mainCRTStartup(void) { ExitProcess((unsigned int)main()); }
