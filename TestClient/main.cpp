// The test client: walks the maker's devices by index until it meets a wheel,
// releases every other device, then waits for a key press.
#include "TestClient/KXTestClient.h"

int main(int, char**)
{
    return TestClientMain();
}
