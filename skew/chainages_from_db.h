// "Chainages from DB": fills each row's chainage from the point database
// record of its centre point.
#pragma once

// The menu handler.
void chainagesFromDb();
