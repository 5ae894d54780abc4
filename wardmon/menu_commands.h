// SPDX-License-Identifier: MIT
// The commands of Wardmon's menu, shared by its resources (wardmon.rc), its window procedure
// and the tests that send them.
#pragma once

#define IDM_ABOUT 100
#define IDM_REQUEST 102
