#include "coordinator/InstalledMatrix.h"

#include "problem/Odleglosc.h"

namespace coordinator {

CostMatrix InstalledMatrix() {
    return CostMatrix(Cities(), std::vector<double>(Odleglosc, Odleglosc + Cities() * Cities()));
}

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
