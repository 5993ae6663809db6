#pragma once

// The packages of a large IDE for the benchmarks, for the tests' fake IDE to answer: P
// generated packages of the shape a big installation has (about 15 components, the ten property
// values, about 60 contained units, 5 required packages, 3 implicit units and 5 packages that
// require it). Texts are deterministic and built once, before any measurement.

#include "support/FakeHost.hpp"

#include <vector>

std::vector<FakePackage> SyntheticPackages(int iPackages);

// Nodes the viewer's tree gets from these packages.
int ViewerNodeCount(const std::vector<FakePackage> &packages);
