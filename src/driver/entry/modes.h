// The program's modes, each a unit: the screen, the listings (--list, --json) and the check.
// Each takes the host as the one set-up made it, answers its faults with its own refusals and
// statuses, and returns the exit status. A new mode is a file here with its function declared
// below, and a case in main.cpp's dispatch.
#pragma once

#include <string>

#include "driver/command_line.h"
#include "driver/entry/host_setup.h"

namespace spt::entry {

/// The DOS program: the report on the terminal, or its text where there is none.
int runScreen(const CommandLine& line, HostSetUp& host);

/// --list and --json: no screen, no control file.
int runListing(const CommandLine& line, HostSetUp& host);

/// --check's part of the set-up: its deadline, the working directory asked only beside a path
/// it names, faulty drive entries the end of it.
void prepareCheck(const CommandLine& line, HostSetUpOptions& options);
/// --check: the drives' free space as a monitoring plugin reports it.
int runCheck(const CommandLine& line, HostSetUp& host);
/// A --check that cannot be made: the message ("spt: WHAT (see spt --help)") on standard error,
/// the plugin's UNKNOWN line with WHAT on standard output, status 3.
int checkRefused(const std::string& message);

}  // namespace spt::entry
