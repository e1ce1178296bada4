-- The compare database of other devices' top results, built with the sqlite3/sqlcipher shell.
-- Six named devices carry hand-checked scores; sixty more fill the lists so that they page.
-- Form factors: "desktop", "laptop" and NULL. The "contour_128" list (63 rows) is the one the
-- program's own OpenCL run on this machine is set beside.

CREATE TABLE device (
    _id INTEGER PRIMARY KEY,
    name TEXT,
    image TEXT,
    form_factor TEXT
);

CREATE TABLE result (
    _id INTEGER PRIMARY KEY,
    device_id INTEGER REFERENCES device(_id),
    score REAL,
    fps REAL,
    api TEXT,
    test_base TEXT,
    variant TEXT,
    sub_type TEXT
);

INSERT INTO device VALUES
    (1, 'Nimbus Rapid 7',  'image/device/nimbus_rapid_7.png',  'laptop'),
    (2, 'Halcyon Tower X', 'image/device/halcyon_tower_x.png', 'desktop'),
    (3, 'Quill Slate',     'quill_slate.png',                   NULL),
    (4, 'Nimbus Forge 9',  'image/device/nimbus_forge_9.png',  'desktop'),
    (5, 'Orrery Pad',      'image/device/orrery_pad.png',      'laptop'),
    (6, 'Lantern Mini',    NULL,                                NULL);

-- "Meridian Unit 07" .. "Meridian Unit 66": desktop, laptop, NULL in turn (by id modulo 3).
WITH RECURSIVE n(i) AS (SELECT 7 UNION ALL SELECT i + 1 FROM n WHERE i < 66)
INSERT INTO device
SELECT i, printf('Meridian Unit %02d', i), printf('image/device/meridian_%02d.png', i),
       CASE i % 3 WHEN 0 THEN 'desktop' WHEN 1 THEN 'laptop' ELSE NULL END
FROM n;

INSERT INTO result VALUES
    (101, 1, 410.5, 41.0, 'cl', 'dermis_1cam', 'on', ''),
    (102, 2, 980.0, 98.0, 'cl', 'dermis_1cam', 'on', ''),
    (103, 3, 250.0, 25.0, 'cl', 'dermis_1cam', 'on', ''),
    (104, 4, 720.0, 72.0, 'cl', 'dermis_1cam', 'on', ''),
    (105, 5, 515.0, 51.5, 'cl', 'dermis_1cam', 'on', ''),
    (106, 6, 120.0, 12.0, 'cl', 'dermis_1cam', 'on', ''),
    (111, 1, 390.0, 39.0, 'cu', 'dermis_1cam', 'on', ''),
    (112, 1, 44.0,  60.0, 'cl', 'swell',       'on', ''),
    (113, 1, 33.0,  45.0, 'cl', 'swell',       'off', ''),
    (114, 1, 7.5,   30.0, 'cl', 'flow',        'on', 'fast'),
    (115, 1, 5.25,  30.0, 'cl', 'flow',        'on', ''),
    (121, 2, 88.0,  90.0, 'cl', 'swell',       'on', '');

-- One "dermis_1cam" result per filler device, scores 17 .. 76 (10 + the device id).
WITH RECURSIVE n(i) AS (SELECT 7 UNION ALL SELECT i + 1 FROM n WHERE i < 66)
INSERT INTO result
SELECT 1000 + i, i, 10.0 + i, 1.0 + i / 10.0, 'cl', 'dermis_1cam', 'on', '' FROM n;

-- "contour_128" (MVoxels/s): three named devices, then one row per filler device, scores 40 ..
-- 276 (12 + 4 x the device id), the frame rate a tenth of the score.
INSERT INTO result VALUES
    (131, 2, 620.0, 62.0, 'cl', 'contour_128', 'on', ''),
    (132, 4, 480.0, 48.0, 'cl', 'contour_128', 'on', ''),
    (133, 5, 150.0, 15.0, 'cl', 'contour_128', 'on', '');

WITH RECURSIVE n(i) AS (SELECT 7 UNION ALL SELECT i + 1 FROM n WHERE i < 66)
INSERT INTO result
SELECT 2000 + i, i, 12.0 + 4 * i, (12.0 + 4 * i) / 10.0, 'cl', 'contour_128', 'on', '' FROM n;
