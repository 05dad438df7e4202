// Shared by the Windows implementations only: what the tool starts tell the rest of the layer.
#pragma once

namespace panrbh::platform {

// User and kernel seconds of every tool started through a SystemRunner that has ended, counted
// in the tool's job object (so with cmd.exe and whatever the tool started): what the kernel
// keeps for a POSIX process's waited-for children.
double ended_tools_cpu_seconds();

}  // namespace panrbh::platform
