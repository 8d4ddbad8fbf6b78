#pragma once

namespace quorvik::test {

// Waits until every StateSaver of this process is idle, those the program
// made included: what was asked to be written is on disk. Linking this in
// makes the savers known from the start of the process.
void wait_all_idle();

}  // namespace quorvik::test
