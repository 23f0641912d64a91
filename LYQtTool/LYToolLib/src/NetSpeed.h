#pragma once

// Download and upload speed as a speed-test page shows them, in megabits per
// second. The caller initialises it; a figure not found keeps its value.
struct NetSpeed
{
    float downloadMbps;
    float uploadMbps;
};
