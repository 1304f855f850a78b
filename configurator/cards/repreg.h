#pragma once
// Registers the device card classes in the order the card page lists them:
// Form 2, Form 1, Form 3 (TreportBase enters as the root). Idempotent.
void RegisterCards();
