#include "coordinator/InstalledMatrix.h"

#include <algorithm>
#include <mutex>

#include "problem/Odleglosc.h"

namespace coordinator {

std::shared_ptr<const CostMatrix> SharedInstalledMatrix() {
    // Another matrix may be installed at the same address as an earlier one (the tests install
    // many): the copy is checked against the distances, which costs far less than a second copy.
    static std::mutex mutex;
    static std::shared_ptr<const CostMatrix> copy;
    std::lock_guard<std::mutex> lock(mutex);
    const int n = Cities();
    const std::size_t cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    if (!copy || copy->Size() != n || !std::equal(Odleglosc, Odleglosc + cells, copy->Row(0))) {
        copy.reset();  // before the new copy: never two at once
        copy = std::make_shared<const CostMatrix>(
            n, std::vector<double>(Odleglosc, Odleglosc + cells));
    }
    return copy;
}

CostMatrix InstalledMatrix() { return *SharedInstalledMatrix(); }

Cycle CycleFromOrder(const wxArrayInt& order) {
    Cycle cycle{0};
    cycle.insert(cycle.end(), order.begin(), order.end());
    return cycle;
}

wxArrayInt OrderFromCycle(const Cycle& cycle) {
    const Cycle started = StartAtDepot(cycle);
    wxArrayInt order;
    order.Alloc(started.size() - 1);
    for (std::size_t k = 1; k < started.size(); ++k) order.Add(started[k]);
    return order;
}

}  // namespace coordinator
