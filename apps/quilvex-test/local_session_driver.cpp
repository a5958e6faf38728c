#include "apps/quilvex-test/local_session_driver.h"

#include "widgets/containers/container_factory.h"

namespace qx::test {

SlotContent LocalSessionDriver::slotContent(int slot) const {
    SlotContent content;
    const Table& table = db_.questions;
    const int row = session_.current().record - 1;
    // The fields are read by their fixed positions (the program conforms the table after
    // loading); a table without them shows empty places.
    if (table.fieldCount() < qfield::kCount || row < 0 || row >= table.recordCount())
        return content;
    const int answer = session_.answerMap()[size_t(slot)];
    const ContainerContent stored = containerContent(table, row, answer);
    content.richText = stored.richText;
    content.blob = stored.blob;
    content.runVerb = table.value(row, qfield::runVerb(answer)).toInt();
    // The bounds belong to the place, not to the answer shown there.
    content.bounds = containerBounds(table, row, slot);
    return content;
}

bool LocalSessionDriver::bypass() {
    if (!session_.canBypass())
        return false;
    session_.bypass();
    return true;
}

}  // namespace qx::test
