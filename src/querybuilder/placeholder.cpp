// Placeholder until the query builder lands.
