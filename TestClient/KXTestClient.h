// The test client's entry, apart from main so that tests can run it.
#pragma once

// Walks the devices by index until a wheel; releases the others; pauses.
// The wheel it stops at stays open until the process ends. Returns 0.
int TestClientMain();
