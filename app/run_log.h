// The run log's state, for the summary the program prints when the run has ended.
#pragma once

// True once StartLog has emptied "log.txt" and every line since has reached the file; false
// before the log starts and from the first open, write or close that fails.
bool RunLogWritten();
