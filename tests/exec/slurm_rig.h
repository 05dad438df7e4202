// For the tests that need the Slurm cluster: skipped with the reason when none answers, failed
// instead when the test run asks for them (scripts/test.sh).
#pragma once

#include <gtest/gtest.h>

#include "support/slurm.h"

#define PANRBH_NEED_SLURM()                                                \
  do {                                                                     \
    const std::string panrbh_why = ::panrbh::testing::slurm_unavailable(); \
    if (!panrbh_why.empty()) {                                             \
      if (::panrbh::testing::slurm_required()) FAIL() << panrbh_why;       \
      GTEST_SKIP() << panrbh_why;                                          \
    }                                                                      \
  } while (false)
