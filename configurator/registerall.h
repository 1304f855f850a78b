#pragma once
// Start-up registration, in the order the program relies on: the editor
// template, the element classes family by family, the editor forms, the card
// forms; and the editor cache. Called first in main and in test set-up;
// registering twice changes nothing.
void registerAll();
