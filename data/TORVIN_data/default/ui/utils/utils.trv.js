let utils = {};
utils.system_popup = #include('system_popup');
return utils;
