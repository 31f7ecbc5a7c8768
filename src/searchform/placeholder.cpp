// Placeholder until the search form lands.
