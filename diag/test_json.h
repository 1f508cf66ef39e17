// The port test's results as one JSON document: a run's ports with the
// figures, the round trips, the rates, the pins and the verdict the port
// test's screen shows, or a sweep's steps.
#pragma once

#include <string>

#include "porttest/porttest.h"
#include "porttest/sweep.h"

// The document of a finished or stopped run.
std::string test_run_json(const PortTestRun &run);

// The document of a sweep, with the ports of its last step.
std::string test_sweep_json(const PortTestSweep &sweep, const PortTestRun &last);
