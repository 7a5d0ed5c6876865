// Stands in for a companion program in tests: runs until it is stopped (at most a minute).
#include <chrono>
#include <thread>

int main()
{
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 0;
}
